#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace platform {

// What starting the viewer `viewer` with the data file `dataFile` comes to: one program
// with its arguments, the folder it starts in and what its environment gains, or the
// reason why nothing may start. Worked out without starting anything; program_start.h's
// startViewer starts it.
struct ViewerLaunch
{
    bool refused = false;                // nothing may start; `result` says why
    int result = 0;                      // when refused: a start failure of program_start.h
    QByteArray program;                  // the file to run, or a bare name to look for on PATH
    std::vector<QByteArray> arguments;   // argv[1] onwards
    QByteArray folder;                   // the folder it starts in; empty for the caller's own
    std::vector<QByteArray> environment; // "NAME=value" entries that replace or add to the caller's
};

// The locale a Windows viewer runs in when the machine has it: Wine takes the ANSI code
// page of a Windows program from its locale, and DOLVU's files bear Japanese names.
constexpr char windowsViewerLocale[] = "ja_JP.UTF-8";

// The launch of `viewer` with `dataFile` (paths as the settings file holds them, Linux or
// Windows form, wine_prefix.h). Paths in Windows form are taken through the Wine prefix
// (winePrefix()); a relative prefix, which Wine refuses, refuses the launch with
// startRelativeWinePrefix whenever the prefix is needed, and nothing starts.
//
// `viewer` in Windows form ("C:\DOLVU\DOLVU.EXE") is first resolved to its Linux path
// (linuxPathOf): a drive with no link, a missing folder or a file where a folder should
// be refuse with startPathNotFound, a missing file with startFileNotFound.
//
// A viewer file that is a Windows program (isWindowsProgram: its header, not its name) is
// run by `wine`, the first executable file of that name in a PATH folder (none: refused
// with startNeedsWine). It starts in the viewer's own folder, as it did on Windows beside
// its files, in the locale windowsViewerLocale where the C library has it (else in the
// caller's). Its command line is what WinExec builds of viewer + blank + data file: the
// viewer as it stands when in Windows form, else its Windows form (windowsPathOf), in
// quotes only when that holds a blank (unquoted, Windows would take the rest of the
// viewer's own path for its argument text); then one blank and the data file in Windows
// form, unquoted and unchanged: as it stands when in that form already, else as
// windowsPathOf gives it, nothing for an empty one. Wine itself cannot be given a command
// line, so `wine` runs wineStarter() with the viewer's Windows path, that command line
// and `showMode`. Without the starter Wine is given the viewer's Linux path and the data
// file as arguments, which it quotes where they hold blanks.
//
// Any other viewer (a program of this system, a script with "#!", a file that is no
// program at all) starts as it stands, in the caller's folder and environment, with the
// data file as its one argument (none when empty): a data file in Windows form is given
// as its Linux path (linuxPathOf, missing components as they stand), or as it stands when
// its drive has no link.
//
// Safe to call from any thread: it keeps no state; its questions go to systemInterface().
ViewerLaunch viewerLaunch(const QString& viewer, const QString& dataFile, int showMode);

// The Linux path of pvd-winexec.exe, the Windows program through which Wine starts a
// Windows viewer with an exact command line: in libexec/pvd/ of the installed tree the
// running program belongs to, else where the build made it. Empty when there is none.
QByteArray wineStarter();

} // namespace platform
