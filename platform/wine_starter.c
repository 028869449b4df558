/* pvd-winexec.exe: a Windows program, run by Wine, that starts a Windows viewer with the
 * very command line Windows' WinExec gives it.
 *
 * Wine turns the Linux arguments of `wine viewer.exe argument` into a Windows command line
 * by quoting each one that holds a blank, so that a viewer reading its raw argument text
 * (lpCmdLine, GetCommandLine) gets `"C:\DATA\A B.LZH"`, quotes included, where Windows gave
 * it `C:\DATA\A B.LZH`. Wine offers no way to pass a command line as it stands; this
 * program does it from inside, with CreateProcessW, as WinExec itself does (it is
 * CreateProcess with no application name and the command line unchanged).
 *
 * Usage: wine pvd-winexec.exe <viewer> <command line> <show mode>
 *   viewer        the viewer file's Windows path, the program CreateProcessW starts;
 *   command line  the viewer's whole command line, handed over unchanged;
 *   show mode     nCmdShow for the viewer's first window (9: restored).
 * Exits with 0 once the viewer has started, else with the Windows error of the start,
 * which it writes to its standard error as well. */
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>
#include <wchar.h>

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
    const int length = snprintf(line, sizeof line, "pvd-winexec: %s cannot start: error %lu %s\n", name,
                                (unsigned long)error, bytes);
    DWORD written;
    if (length > 0)
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, (DWORD)length, &written, NULL);
    return (int)error;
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
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}
