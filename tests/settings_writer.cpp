// A second program that writes the settings file through the profile file service, for
// the tests of crashes, of two writers at once and of writes that run out of room. The
// settings folder is the one the environment names (XDG_CONFIG_HOME), as for the program.
//
//   settings_writer loop <file> <section> <keys> <first write>
//       Writes forever (see loopValue in settings_writer.h), from write number <first
//       write> on, and prints each write's number on a line of its own once the write
//       has returned true. Exits with 2 at the first failed write.
//   settings_writer keys <file> <section> <prefix> <count>
//       Waits for a line on its standard input, then writes the keys <prefix>0 to
//       <prefix><count - 1> with parallelValue. Exits with 0 when every write worked.
//   settings_writer limited <bytes> <file> <section> <key> <value>
//       Writes one value through WriteSetting while no file of more than <bytes> bytes
//       may be written (as on a full disk: a write past the limit fails, no signal comes).
//       Prints "message: " and the text of every failure message shown. Exits with 0.
//   settings_writer killed <step> <unnamed|named> <file> <section> <key> <value>
//       Writes one value and is killed (SIGKILL) as it comes to <step> of the write: create,
//       write, file-sync, link, close, rename or folder-sync. With "named", the file system
//       has no unnamed files (O_TMPFILE). Exits with 0 when no kill came.
//   settings_writer hold
//       Takes the settings folder's lock as a writer does, prints "held" and keeps it
//       until its standard input ends: a writer that is stuck.
//
// With SETTINGS_WRITER_NO_FLOCK=1 in the environment, flock() fails with ENOLCK, as on
// file systems that have none.
#include "settings_writer.h"

#include "fault_injecting_system.h"

#include "platform/file_lock.h"
#include "platform/profile_file.h"
#include "platform/settings_directory.h"
#include "settings/settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Straight to the pipe, unbuffered: a kill right after the write must not lose the line.
void printLine(const QByteArray& line)
{
    const QByteArray whole = line + '\n';
    qsizetype done = 0;
    while (done < whole.size()) {
        const ssize_t written = ::write(STDOUT_FILENO, whole.constData() + done, size_t(whole.size() - done));
        if (written <= 0)
            return;
        done += written;
    }
}

QString argument(char* text)
{
    return QString::fromUtf8(text);
}

int loop(const QString& file, const QString& section, int keys, qint64 firstWrite)
{
    for (qint64 write = firstWrite;; ++write) {
        const int key = int(write % keys);
        if (!platform::writeProfileString(section, test::loopKey(key), test::loopValue(key, int(write / keys) + 1),
                                          file)
                 .ok())
            return 2;
        printLine(QByteArray::number(write));
    }
}

int parallelKeys(const QString& file, const QString& section, const QString& prefix, int count)
{
    char line[16];
    if (std::fgets(line, sizeof line, stdin) == nullptr)
        return 3;
    bool allWritten = true;
    for (int index = 0; index < count; ++index) {
        const platform::WriteStatus status = platform::writeProfileString(section, prefix + QString::number(index),
                                                                          test::parallelValue(prefix, index), file);
        if (!status.ok()) {
            std::fprintf(stderr, "write %d failed: %d %s\n", index, int(status.failure), qPrintable(status.detail));
            allWritten = false;
        }
    }
    return allWritten ? 0 : 1;
}

int limited(rlim_t bytes, const QString& file, const QString& section, const QString& key, const QString& value)
{
    // Past the limit write() then fails with EFBIG instead of the process being killed.
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, bytes};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return 4;
    setWriteFailureReporter([](const QString& message) { printLine("message: " + message.toUtf8()); });
    WriteSetting(section, key, value, file);
    return 0;
}

int killed(test::FaultInjectingSystem& system, const std::string& step, bool named, const QString& file,
           const QString& section, const QString& key, const QString& value)
{
    using Operation = test::FaultInjectingSystem::Operation;
    const std::pair<const char*, Operation> steps[] = {
        {"create", Operation::Create}, {"attributes", Operation::SetAttribute}, {"mode", Operation::Chmod},
        {"write", Operation::Write},   {"file-sync", Operation::FileSync},      {"link", Operation::Link},
        {"close", Operation::Close},   {"rename", Operation::Rename},           {"folder-sync", Operation::FolderSync},
    };
    const auto found =
        std::find_if(std::begin(steps), std::end(steps), [&](const auto& known) { return step == known.first; });
    if (found == std::end(steps))
        return 64;
    if (named)
        system.refuseUnnamedFiles();
    system.killAt(found->second);
    return platform::writeProfileString(section, key, value, file).ok() ? 0 : 2;
}

int hold()
{
    const platform::FolderLock lock(platform::settingsDirectory());
    if (!lock.isLocked())
        return 5;
    printLine("held");
    char line[16];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    test::FaultInjectingSystem system;
    if (qgetenv("SETTINGS_WRITER_NO_FLOCK") == "1")
        system.fail(test::FaultInjectingSystem::Operation::Flock, ENOLCK);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "hold" && argc == 2)
        return hold();
    if (mode == "loop" && argc == 6)
        return loop(argument(argv[2]), argument(argv[3]), std::atoi(argv[4]), std::atoll(argv[5]));
    if (mode == "keys" && argc == 6)
        return parallelKeys(argument(argv[2]), argument(argv[3]), argument(argv[4]), std::atoi(argv[5]));
    if (mode == "killed" && argc == 8)
        return killed(system, argv[2], std::string(argv[3]) == "named", argument(argv[4]), argument(argv[5]),
                      argument(argv[6]), argument(argv[7]));
    if (mode == "limited" && argc == 7)
        return limited(rlim_t(std::atoll(argv[2])), argument(argv[3]), argument(argv[4]), argument(argv[5]),
                       argument(argv[6]));
    std::fprintf(stderr, "usage: see the head of settings_writer.cpp\n");
    return 64;
}
