#pragma once

#include "launching/program_kind.h"
#include "launching/program_start.h"
#include "launching/wine_prefix.h"

#include <QByteArray>
#include <QString>

namespace launching {

// What starting the viewer `viewer` with the data file `dataFile` comes to: one program
// with its arguments, the folder it starts in and what its environment gains, or the
// reason why nothing may start. Worked out without starting anything; viewer_start.h's
// startViewer starts it.
struct ViewerLaunch : ProgramLaunch
{
    bool refused = false; // nothing may start; `result` says why
    int result = 0;       // when refused: a start failure of start_result.h
    QString detail;       // when refused: the StartResult's detail
    ProgramKind kind = ProgramKind::Native;
    // Wine runs pvd-winexec, which hands back WinExec's result: the start is waited for.
    bool reportsResult = false;
    QByteArray prefix;   // for a Windows viewer: the Wine prefix
    WineLoaders loaders; // and Wine's loaders
    QString notice;      // the StartResult's notice
};

// The locale a Windows viewer runs in: Wine takes the ANSI code page of a Windows program
// from its locale, and DOLVU's files bear Japanese names.
constexpr char windowsViewerLocale[] = "ja_JP.UTF-8";

// The launch of `viewer` with `dataFile` (paths as the settings file holds them, Linux or
// Windows form, platform/wine_drives.h). Paths in Windows form are taken through the Wine
// prefix (winePrefix()); a relative prefix, which Wine refuses, refuses the launch with
// startRelativeWinePrefix whenever the prefix is needed, and nothing starts.
//
// `viewer` in Windows form ("C:\DOLVU\DOLVU.EXE") is first resolved to its Linux path
// (linuxPathOf): a drive with no link, a missing folder or a file where a folder should
// be refuse with startPathNotFound, a missing file with startFileNotFound.
//
// The viewer file's kind (programKind: its header, not its name) decides what runs it. A
// Damaged one is refused with startOutOfMemory, Windows' result for it. A Windows program
// is run by `wine` (wineProgram(); none: refused with startNeedsWine), a 32-bit or 16-bit
// one only where Wine has its 32-bit loader (else refused with startNeeds32BitWine). It
// starts in the viewer's own folder, as it did on Windows beside its files, in the locale
// windowsViewerLocale: the C library's where it has it, else PVD's own through LOCPATH
// (japaneseLocaleFolder()); with neither it runs in the caller's and `notice` says so. Its
// command line is what WinExec builds of viewer + blank + data file: the viewer as it
// stands when in Windows form, else its Windows form (windowsPathOf), in quotes only when
// that holds a blank (unquoted, Windows would take the rest of the viewer's own path for
// its argument text); then one blank and the data file in Windows form, unquoted and
// unchanged: as it stands when in that form already, else as windowsPathOf gives it,
// nothing for an empty one. Wine itself cannot be given a command line, so `wine` runs
// wineStarter() (the 32-bit one, where it is built, for a 32-bit or 16-bit viewer and
// wherever Wine has a 32-bit loader of its own; else the 64-bit one) with the
// viewer's Windows path, that command line and `showMode`, and reportsResult is set.
// Without the starter Wine is given the viewer's Linux path and the data file as arguments,
// which it quotes where they hold blanks.
//
// A DOS program runs in DOSBox (findDosBox(); none: refused with startNeedsDosBox) as
// dosBoxRun() (dos_box.h) has it run, with the prefix's drives under their letters; a
// viewer or data file DOS cannot name is refused with startDosCannotName, the refusal's
// text, which names the file, its detail.
//
// Any other viewer (a program of this system, a script with "#!", a file that is no
// program at all) starts as it stands, in the caller's folder and environment, with the
// data file as its one argument (none when empty): a data file in Windows form is given
// as its Linux path (linuxPathOf, missing components as they stand), or as it stands when
// its drive has no link.
//
// Safe to call from any thread: it keeps no state; its questions go to systemInterface().
ViewerLaunch viewerLaunch(const QString& viewer, const QString& dataFile, int showMode);

} // namespace launching
