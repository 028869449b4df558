#include "platform/program_start.h"

#include "platform/file_paths.h"
#include "platform/system_interface.h"
#include "platform/viewer_launch.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

// Everything the started program's process needs, made before fork: between fork and exec
// a copy of a process with several threads may only make async-signal-safe calls, so
// nothing is allocated or looked up there.
struct Launch
{
    SystemInterface* system = nullptr; // the one in use when the start began
    std::vector<QByteArray> files;     // the files to try, in order: one path, or one per PATH folder
    std::vector<QByteArray> arguments;
    std::vector<char*> argv;
    QByteArray folder; // where the program starts; empty for ours
    std::vector<QByteArray> addedEnvironment;
    std::vector<char*> environment; // ours, with addedEnvironment in place of what it names
    int highestDescriptor = 0;
};

// The errors after which a PATH search goes on with the next folder.
bool searchGoesOn(int error)
{
    return error == EACCES || error == ENOENT || error == ENOTDIR || error == ESTALE || error == ENODEV
        || error == ETIMEDOUT;
}

[[noreturn]] void reportAndExit(int reportDescriptor, int error)
{
    [[maybe_unused]] const ssize_t written = ::write(reportDescriptor, &error, sizeof error);
    ::_exit(127);
}

void closeOtherDescriptors(int keep, int highest)
{
    // The report pipe stays until exec, which closes it (close-on-exec); everything else
    // above the standard three goes now.
    bool closed;
    if (keep > 3)
        closed = ::close_range(3, keep - 1, 0) == 0 && ::close_range(keep + 1, ~0U, 0) == 0;
    else if (keep == 3)
        closed = ::close_range(4, ~0U, 0) == 0;
    else
        closed = ::close_range(3, ~0U, 0) == 0;
    if (closed)
        return;
    for (int descriptor = 3; descriptor <= highest; ++descriptor) {
        if (descriptor != keep)
            ::close(descriptor);
    }
}

// Runs in the started program's own process, after the second fork.
[[noreturn]] void becomeProgram(const Launch& launch, int reportDescriptor)
{
    closeOtherDescriptors(reportDescriptor, launch.highestDescriptor);
    // "Ignore" dispositions would outlive exec; the program starts with the defaults and
    // with no signal blocked, as if started afresh.
    struct sigaction defaultAction = {};
    defaultAction.sa_handler = SIG_DFL;
    for (int number = 1; number < NSIG; ++number)
        ::sigaction(number, &defaultAction, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    // A failure to enter the folder is reported as the negative error, to tell it apart.
    if (!launch.folder.isEmpty() && launch.system->chdir(launch.folder.constData()) != 0)
        reportAndExit(reportDescriptor, -errno);

    int error = ENOENT;
    bool denied = false;
    for (const QByteArray& file : launch.files) {
        launch.system->execve(file.constData(), launch.argv.data(), launch.environment.data());
        error = errno;
        if (!searchGoesOn(error))
            break;
        denied = denied || error == EACCES;
    }
    if (denied && searchGoesOn(error))
        error = EACCES; // a program found but not allowed to run says more than "not found"
    reportAndExit(reportDescriptor, error);
}

// Starts the program detached from this process. Returns 0 once it has been loaded, else
// the error of the step that failed, as reported by the process that met it.
int startDetached(const Launch& launch)
{
    SystemInterface& system = *launch.system;
    int report[2];
    if (system.pipe(report, O_CLOEXEC) != 0)
        return errno;

    // With every signal blocked across fork, no handler of this program ever runs in the
    // half-made processes; the started program unblocks them itself.
    sigset_t all, previous;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t intermediate = system.fork();
    if (intermediate == 0) {
        // The intermediate process gives the program a session of its own and leaves at
        // once, so that the program is adopted by init (or the nearest subreaper): it is
        // never our child and never our zombie, and it outlives us. A fork without
        // handlers, because this copy of a threaded process must not run them.
        ::setsid();
        const pid_t program = system.forkWithoutHandlers();
        if (program < 0)
            reportAndExit(report[1], errno);
        if (program > 0)
            ::_exit(0);
        becomeProgram(launch, report[1]);
    }
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::close(report[1]);
    if (intermediate < 0) {
        ::close(report[0]);
        return forkError;
    }
    while (::waitpid(intermediate, nullptr, 0) < 0 && errno == EINTR) {
    }

    // The pipe reaches its end without a word when exec has closed the program's copy:
    // the program runs. Otherwise it carries the errno of the failed fork or exec.
    int error = 0;
    char received[sizeof error];
    std::size_t length = 0;
    while (length < sizeof received) {
        const ssize_t count = ::read(report[0], received + length, sizeof received - length);
        if (count > 0)
            length += static_cast<std::size_t>(count);
        else if (count == 0 || errno != EINTR)
            break;
    }
    ::close(report[0]);
    if (length == sizeof received)
        std::memcpy(&error, received, sizeof error);
    return error;
}

// The result number for what the system said. The error comes from the failed call itself;
// the file system is asked afterwards only to tell apart what one error number stands for.
int resultFor(int error, const QByteArray& program)
{
    const bool searched = isSearched(program);
    switch (error) {
    case ENOMEM:
    case EAGAIN:
    case EMFILE:
    case ENFILE:
        return startOutOfMemory;
    case ENOENT:
        if (searched)
            return startFileNotFound;
        if (fileType(program) != 0)
            return startBadFormat; // the file is there; its loader or script interpreter is not
        return isFolder(parentFolder(program)) ? startFileNotFound : startPathNotFound;
    case ENOTDIR:
        return searched ? startFileNotFound : startPathNotFound;
    case EACCES:
        // exec refuses a folder with EACCES too; for us a folder is no program file.
        return !searched && isFolder(program) ? startFileNotFound : startAccessDenied;
    case EPERM:
        return startAccessDenied;
    case ENOEXEC:
    case ELIBBAD:
    case EISDIR: // the program's loader is a folder
    case EINVAL: // a program file with more than one loader
        return startBadFormat;
    default:
        return startOtherFailure;
    }
}

// The result number for a program that could not start in its folder.
int folderResult(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return startPathNotFound;
    case EACCES:
        return startAccessDenied;
    case ENOMEM:
        return startOutOfMemory;
    default:
        return startOtherFailure;
    }
}

// Starts the file `program` names (searched for on PATH when it is a bare name) with
// argv[0] `program` and then `arguments`, in `folder` (empty: ours), with our environment
// and `environment`'s "NAME=value" entries in place of those of the same names; gives the
// result number.
int start(const QByteArray& program, const std::vector<QByteArray>& arguments, const QByteArray& folder = {},
          const std::vector<QByteArray>& environment = {})
{
    Launch launch;
    launch.system = &systemInterface();
    launch.files = programFiles(program);
    launch.arguments.push_back(program);
    launch.arguments.insert(launch.arguments.end(), arguments.begin(), arguments.end());
    for (QByteArray& argument : launch.arguments)
        launch.argv.push_back(argument.data());
    launch.argv.push_back(nullptr);
    launch.folder = folder;
    launch.addedEnvironment = environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const QByteArray variable(*entry);
        const bool replaced = std::any_of(environment.begin(), environment.end(), [&](const QByteArray& added) {
            return variable.startsWith(added.left(added.indexOf('=') + 1));
        });
        if (!replaced)
            launch.environment.push_back(*entry);
    }
    for (QByteArray& added : launch.addedEnvironment)
        launch.environment.push_back(added.data());
    launch.environment.push_back(nullptr);
    const long openMax = ::sysconf(_SC_OPEN_MAX);
    launch.highestDescriptor = openMax > 0 && openMax <= 1 << 20 ? static_cast<int>(openMax) - 1 : (1 << 20) - 1;

    const int error = startDetached(launch);
    if (error < 0)
        return folderResult(-error);
    return error == 0 ? startSucceeded : resultFor(error, program);
}

} // namespace

int startProgram(const QString& program, const QString& argumentText, int showMode)
{
    // The window manager shows the new program's window; see the header.
    Q_UNUSED(showMode)
    if (program.isEmpty())
        return startFileNotFound;
    if (program.contains(QChar(0)) || argumentText.contains(QChar(0)))
        return startOtherFailure;
    std::vector<QByteArray> arguments;
    if (!argumentText.isEmpty())
        arguments.push_back(QFile::encodeName(argumentText));
    return start(QFile::encodeName(program), arguments);
}

int startViewer(const QString& viewer, const QString& dataFile, int showMode)
{
    const ViewerLaunch launch = viewerLaunch(viewer, dataFile, showMode);
    if (launch.refused)
        return launch.result;
    return start(launch.program, launch.arguments, launch.folder, launch.environment);
}

} // namespace platform
