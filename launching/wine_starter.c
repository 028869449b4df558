/* pvd-winexec.exe: a Windows program, run by Wine, that starts a Windows viewer with the
 * very command line Windows' WinExec gives it, and hands back WinExec's result.
 *
 * Wine turns the Linux arguments of `wine viewer.exe argument` into a Windows command line
 * by quoting each one that holds a blank, so that a viewer reading its raw argument text
 * (lpCmdLine, GetCommandLine) gets `"C:\DATA\A B.LZH"`, quotes included, where Windows gave
 * it `C:\DATA\A B.LZH`. Wine offers no way to pass a command line as it stands; this
 * program does it from inside, with CreateProcessW, as WinExec itself does (it is
 * CreateProcess with no application name and the command line unchanged, then a wait of
 * at most 30 seconds until the new program waits for input).
 *
 * Usage: wine pvd-winexec.exe <viewer> <command line> <show mode>
 *   viewer        the viewer file's Windows path, the program CreateProcessW starts;
 *   command line  the viewer's whole command line, handed over unchanged;
 *   show mode     nCmdShow for the viewer's first window (9: restored).
 * Writes "result <n>" to its standard output, n being WinExec's result: 33 once the viewer
 * has started, 0 for a damaged program or one of no machine Windows runs, 2 for a file and
 * 3 for a path not found, and the Windows error itself below 32 for others (31 above 31).
 * A viewer that ends while it is being set up, with a failure status of the system's
 * loader, adds "ended <status in hex>". Writes the error's text to its standard error.
 *
 * Or: wine pvd-winexec.exe --hold
 *   stays until its standard input reaches its end, keeping Wine's server for the prefix
 *   running and ready for the next start meanwhile. */
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>
#include <wchar.h>

static void put(HANDLE handle, const char* text, int length)
{
    DWORD written;
    if (length > 0)
        WriteFile(handle, text, (DWORD)length, &written, NULL);
}

/* WinExec's number for the error of CreateProcess. */
static int winexecResult(DWORD error)
{
    switch (error) {
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_BAD_FORMAT:
    case ERROR_INVALID_EXE_SIGNATURE:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return 0;
    default:
        return error < 32 ? (int)error : 31;
    }
}

static int isLoaderFailure(DWORD status)
{
    return status == 0xC0000135    /* STATUS_DLL_NOT_FOUND */
        || status == 0xC0000138    /* STATUS_ORDINAL_NOT_FOUND */
        || status == 0xC0000139    /* STATUS_ENTRYPOINT_NOT_FOUND */
        || status == 0xC000007B    /* STATUS_INVALID_IMAGE_FORMAT */
        || status == 0xC0000142;   /* STATUS_DLL_INIT_FAILED */
}

static int fail(DWORD error, const wchar_t* viewer)
{
    wchar_t text[512] = L"";
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, error, 0, text, 512, NULL);
    char bytes[2048];
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes, NULL, NULL) <= 0)
        bytes[0] = 0;
    char name[2048];
    if (WideCharToMultiByte(CP_UTF8, 0, viewer, -1, name, sizeof name, NULL, NULL) <= 0)
        name[0] = 0;
    char line[4200];
    put(GetStdHandle(STD_ERROR_HANDLE), line,
        snprintf(line, sizeof line, "pvd-winexec: %s cannot start: error %lu %s\n", name, (unsigned long)error,
                 bytes));
    const int result = winexecResult(error);
    put(GetStdHandle(STD_OUTPUT_HANDLE), line, snprintf(line, sizeof line, "result %d\n", result));
    return result;
}

static int hold(void)
{
    char buffer[256];
    DWORD count;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &count, NULL) && count > 0) {
    }
    return 0;
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR arguments, int show)
{
    (void)instance;
    (void)previous;
    (void)arguments;
    (void)show;
    /* Wine quoted the arguments so that CommandLineToArgvW gives them back exactly. */
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (argv != NULL && count == 2 && wcscmp(argv[1], L"--hold") == 0)
        return hold();
    if (argv == NULL || count != 4)
        return fail(ERROR_INVALID_PARAMETER, L"");
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = (WORD)_wtoi(argv[3]);
    PROCESS_INFORMATION process;
    /* CreateProcessW may write into the command line: argv[2] is ours to change. */
    if (!CreateProcessW(argv[1], argv[2], NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process))
        return fail(GetLastError(), argv[1]);
    WaitForInputIdle(process.hProcess, 30000);
    char line[64];
    int length = snprintf(line, sizeof line, "result 33\n");
    DWORD status = STILL_ACTIVE;
    /* A program that the loader cannot set up (a library or an entry missing, a library of
     * the wrong machine or one that failed to start) ends at once with the loader's status:
     * it never ran. */
    if (GetExitCodeProcess(process.hProcess, &status) && status != STILL_ACTIVE && isLoaderFailure(status))
        length += snprintf(line + length, sizeof line - length, "ended %lx\n", (unsigned long)status);
    put(GetStdHandle(STD_OUTPUT_HANDLE), line, length);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}
