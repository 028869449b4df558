#include "launching/program_start.h"

#include "platform/descriptor.h"
#include "platform/file_paths.h"
#include "platform/system_interface.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace launching {

using platform::fileType;
using platform::isFolder;
using platform::isSearched;
using platform::parentFolder;
using platform::programFiles;
using platform::SystemInterface;
using platform::systemInterface;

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
    int output = -1; // when >= 0: the program's standard output, and its standard error `errors`
    int errors = -1;
    int input = -1; // when >= 0: its standard input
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
    if (launch.input >= 0)
        ::dup2(launch.input, STDIN_FILENO);
    if (launch.output >= 0) {
        ::dup2(launch.output, STDOUT_FILENO);
        ::dup2(launch.errors, STDERR_FILENO);
    }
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

// Reads what the report pipe carries until exec closes it: 0 when the program runs, else
// the error its start reported.
int readReport(int descriptor)
{
    int error = 0;
    char received[sizeof error];
    std::size_t length = 0;
    while (length < sizeof received) {
        const ssize_t count = ::read(descriptor, received + length, sizeof received - length);
        if (count > 0)
            length += static_cast<std::size_t>(count);
        else if (count == 0 || errno != EINTR)
            break;
    }
    if (length == sizeof received)
        std::memcpy(&error, received, sizeof error);
    return error;
}

// Starts the program detached from this process. Returns 0 once it has been loaded, else
// the error of the step that failed, as reported by the process that met it.
int startDetached(const Launch& launch)
{
    SystemInterface& system = *launch.system;
    platform::Descriptor reportRead, reportWrite;
    if (!platform::openPipe(reportRead, reportWrite))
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
            reportAndExit(reportWrite.get(), errno);
        if (program > 0)
            ::_exit(0);
        becomeProgram(launch, reportWrite.get());
    }
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    reportWrite.reset();
    if (intermediate < 0)
        return forkError;
    while (::waitpid(intermediate, nullptr, 0) < 0 && errno == EINTR) {
    }

    // The pipe reaches its end without a word when exec has closed the program's copy:
    // the program runs. Otherwise it carries the errno of the failed fork or exec.
    return readReport(reportRead.get());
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

// The launch of the file `program` names (searched for on PATH when it is a bare name) with
// argv[0] `program` and then `arguments`, in `folder` (empty: ours), with our environment
// and `environment`'s "NAME=value" entries in place of those of the same names.
void prepare(Launch& launch, const ProgramLaunch& program)
{
    launch.system = &systemInterface();
    launch.files = programFiles(program.program);
    launch.arguments.push_back(program.program);
    launch.arguments.insert(launch.arguments.end(), program.arguments.begin(), program.arguments.end());
    for (QByteArray& argument : launch.arguments)
        launch.argv.push_back(argument.data());
    launch.argv.push_back(nullptr);
    launch.folder = program.folder;
    launch.input = program.standardInput;
    launch.addedEnvironment = program.environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const QByteArray variable(*entry);
        const bool replaced =
            std::any_of(program.environment.begin(), program.environment.end(), [&](const QByteArray& added) {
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
}

// The result number for the error a start reported (0: it started).
int resultOf(int error, const QByteArray& program)
{
    if (error < 0)
        return folderResult(-error);
    return error == 0 ? startSucceeded : resultFor(error, program);
}

constexpr qsizetype capturedLimit = 64 * 1024;

// Reads one piece of what `descriptor` carries into `text`, up to capturedLimit, passing it
// on to our standard error when `passOn`. Gives the count read: 0 at the end, -1 when
// nothing is there.
ssize_t readPiece(int descriptor, QByteArray& text, bool passOn)
{
    char buffer[4096];
    ssize_t count;
    do
        count = ::read(descriptor, buffer, sizeof buffer);
    while (count < 0 && errno == EINTR);
    if (count <= 0)
        return count;
    if (passOn) {
        [[maybe_unused]] const ssize_t passed = ::write(STDERR_FILENO, buffer, std::size_t(count));
    }
    text.append(buffer, qsizetype(std::min<ssize_t>(count, std::max<qsizetype>(capturedLimit - text.size(), 0))));
    return count;
}

// Reads what is left on `descriptor` now, without waiting for more.
void drain(int descriptor, QByteArray& text, bool passOn)
{
    ::fcntl(descriptor, F_SETFL, O_NONBLOCK);
    while (readPiece(descriptor, text, passOn) > 0) {
    }
}

// Waits for the child `child` to end, reading its output and errors meanwhile; gives its
// exit code (-1 for a signal).
int awaitChild(pid_t child, int output, int errors, ProgramRun& run)
{
    const int process = int(::syscall(SYS_pidfd_open, child, 0));
    bool outputOpen = true, errorsOpen = true;
    while (true) {
        // A pipe at its end is left out: poll would report it again and again.
        pollfd watched[3] = {
            {outputOpen ? output : -1, POLLIN, 0}, {errorsOpen ? errors : -1, POLLIN, 0}, {process, POLLIN, 0}};
        // Without a process descriptor the end is looked for every 50 ms.
        const int ready = ::poll(watched, process >= 0 ? 3 : 2, process >= 0 ? -1 : 50);
        if (ready < 0 && errno != EINTR)
            break;
        if (watched[0].revents != 0)
            outputOpen = readPiece(output, run.output, false) > 0;
        if (watched[1].revents != 0)
            errorsOpen = readPiece(errors, run.errors, true) > 0;
        int status = 0;
        if ((process < 0 || watched[2].revents != 0) && ::waitpid(child, &status, WNOHANG) == child) {
            // What it wrote before it ended is in the pipes; what others that hold them
            // write later is not waited for.
            if (outputOpen)
                drain(output, run.output, false);
            if (errorsOpen)
                drain(errors, run.errors, true);
            if (process >= 0)
                ::close(process);
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (process >= 0)
        ::close(process);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
    ProgramLaunch launch;
    launch.program = QFile::encodeName(program);
    if (!argumentText.isEmpty())
        launch.arguments.push_back(QFile::encodeName(argumentText));
    return startLaunch(launch);
}

int startLaunch(const ProgramLaunch& program)
{
    Launch launch;
    prepare(launch, program);
    return resultOf(startDetached(launch), program.program);
}

ProgramRun runToEnd(const ProgramLaunch& program)
{
    ProgramRun run;
    Launch launch;
    prepare(launch, program);
    SystemInterface& system = *launch.system;
    platform::Descriptor reportRead, reportWrite, outputRead, outputWrite, errorsRead, errorsWrite;
    if (!platform::openPipe(reportRead, reportWrite) || !platform::openPipe(outputRead, outputWrite)
        || !platform::openPipe(errorsRead, errorsWrite)) {
        run.result = resultOf(errno, program.program);
        return run;
    }
    launch.output = outputWrite.get();
    launch.errors = errorsWrite.get();
    sigset_t all, previous;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t child = system.forkWithoutHandlers();
    if (child == 0) {
        ::setsid(); // a session of its own, as a detached start has
        becomeProgram(launch, reportWrite.get());
    }
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // The child's copies are its own: these must go, or the pipes never reach their end.
    reportWrite.reset();
    outputWrite.reset();
    errorsWrite.reset();
    if (child < 0) {
        run.result = resultOf(forkError, program.program);
        return run;
    }
    run.result = resultOf(readReport(reportRead.get()), program.program);
    run.exitCode = awaitChild(child, outputRead.get(), errorsRead.get(), run);
    return run;
}

} // namespace launching
