// A stand-in for the viewer in the tests: it writes down how it was started, then exits.
//
// PVD_RECORDING_FILE  where to write the record; without it the program exits at once.
//                     The record appears whole (written beside, then renamed).
// PVD_RECORDING_HOLD  if set, the program stays running after writing the record for as
//                     long as a file of this name exists (at most a minute).
//
// The record is a sequence of fields "<name> <length>:<bytes>\n", lengths in bytes, so
// that any argument comes through exactly: "argc", one "arg" per argument (argv[0]
// first), "cwd", "pid", "ppid", "sid" and one "fd" per open file descriptor.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void addField(std::string& record, const char* name, const std::string& value)
{
    record += name;
    record += ' ';
    record += std::to_string(value.size());
    record += ':';
    record += value;
    record += '\n';
}

// The descriptors open when the program started, before it opens any of its own.
std::vector<int> openDescriptors()
{
    std::vector<int> descriptors;
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr)
        return descriptors;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue;
        const int descriptor = std::atoi(entry->d_name);
        if (descriptor != ::dirfd(folder))
            descriptors.push_back(descriptor);
    }
    ::closedir(folder);
    return descriptors;
}

bool writeWhole(const std::string& path, const std::string& contents)
{
    const std::string part = path + ".part";
    std::FILE* file = std::fopen(part.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(contents.data(), 1, contents.size(), file) == contents.size();
    return std::fclose(file) == 0 && written && std::rename(part.c_str(), path.c_str()) == 0;
}

} // namespace

int main(int argc, char* argv[])
{
    const std::vector<int> descriptors = openDescriptors();
    const char* recordFile = std::getenv("PVD_RECORDING_FILE");
    if (recordFile == nullptr || *recordFile == '\0')
        return 0;

    std::string record;
    addField(record, "argc", std::to_string(argc));
    for (int index = 0; index < argc; ++index)
        addField(record, "arg", argv[index]);
    char* folder = ::getcwd(nullptr, 0);
    addField(record, "cwd", folder != nullptr ? folder : "");
    std::free(folder);
    const char* locale = std::getenv("LC_ALL");
    addField(record, "locale", locale != nullptr ? locale : "");
    const char* localeFolder = std::getenv("LOCPATH");
    addField(record, "localeFolder", localeFolder != nullptr ? localeFolder : "");
    addField(record, "pid", std::to_string(::getpid()));
    addField(record, "ppid", std::to_string(::getppid()));
    addField(record, "sid", std::to_string(::getsid(0)));
    for (const int descriptor : descriptors)
        addField(record, "fd", std::to_string(descriptor));
    if (!writeWhole(recordFile, record))
        return 1;

    if (const char* hold = std::getenv("PVD_RECORDING_HOLD")) {
        struct stat status;
        for (int waited = 0; waited < 6000 && ::stat(hold, &status) == 0; ++waited)
            ::usleep(10000);
    }
    return 0;
}
