#pragma once

#include <QString>

namespace platform {

// The program-start service: starts another program and returns at once with a small
// result number, in the numbering of the Windows program start (WinExec), so that callers
// read the same numbers on every platform.

// Show mode "restore": the started program's window is to be activated and shown at its
// normal size and position. The only mode the program asks for.
constexpr int showRestored = 9;

// Result numbers: above highestStartFailure the program was started, else it was not and
// the number says why.
constexpr int startOutOfMemory = 0;         // memory or processes ran out
constexpr int startFileNotFound = 2;        // no such program file, an empty program, or a folder
constexpr int startPathNotFound = 3;        // a folder on the program's path is missing or no folder
constexpr int startAccessDenied = 5;        // the program may not be run (no execute permission)
constexpr int startBadFormat = 11;          // the file is not a program this system can run
constexpr int startNeedsWine = 21;          // a Windows program, and Wine, which runs it here, is missing
constexpr int startRelativeWinePrefix = 22; // WINEPREFIX names no absolute folder, which Wine refuses
constexpr int startOtherFailure = 31;       // any other reason
constexpr int highestStartFailure = 31;
constexpr int startSucceeded = 33;

// Starts `program` with `argumentText` as its one argument, exactly as it stands, or with
// no argument at all when `argumentText` is empty. The two are the parts of the command
// line program + blank + argument text, handed over apart: no blank or other character in
// either is ever split, quoted or interpreted, and no shell takes part.
//
// A program named with a directory part ("/opt/dolvu/DOLVU.EXE", "./viewer") is run from
// there, relative to the current directory; a bare name ("xdg-open") is looked for in the
// folders of PATH, in order (/bin:/usr/bin when PATH is unset, an empty entry meaning the
// current directory). A file that the system does not recognise as a program is not
// handed to a shell as a script: it fails with startBadFormat.
//
// The started program inherits the current directory, the environment, and the standard
// input, output and error; no other open file of the caller. It runs in a session of its
// own, is never the caller's child (so it outlives the caller and never lingers as a
// zombie of it), and the caller keeps no handle to it and learns nothing of its end.
//
// `showMode` is accepted for the platform's sake. On Linux a program's windows are placed
// and raised by the program itself and the window manager, which show a new program's
// window at its normal size, normally in front: what showRestored asks for. The mode is
// therefore not passed on.
//
// The system calls of a start (the look at the program file, the pipe, both forks, exec)
// go through systemInterface(), the one installed when the start begins.
//
// Returns startSucceeded (above highestStartFailure) once the program has started, that is
// once the system has loaded it; it does not wait for the program to do anything. On
// failure nothing runs and the result says why:
//   startFileNotFound  `program` is empty, names a folder, or names a file that does not
//                      exist in an existing folder; a bare name found in no PATH folder;
//   startPathNotFound  a folder on the way to `program` is missing or is not a folder;
//   startOutOfMemory   no memory or no more processes (the system's ENOMEM, EAGAIN) or no
//                      more open files (EMFILE, ENFILE) to start it with;
//   startAccessDenied  execute or search permission is missing (EACCES, EPERM);
//   startBadFormat     the file is no program of this system, or its loader or script
//                      interpreter is missing (ENOEXEC and the like);
//   startOtherFailure  anything else, including a NUL character in `program` or
//                      `argumentText`, which cannot be passed on as it stands.
int startProgram(const QString& program, const QString& argumentText, int showMode);

// Starts the viewer `viewer` with the data file `dataFile` as viewerLaunch()
// (viewer_launch.h) works it out: a program of this system directly, with the data file as
// its one argument; a Windows program through Wine, in its own folder, with the command
// line WinExec gives it. Nothing of either text is changed for the caller. The results
// are those of startProgram for what starts (`wine` where Wine runs the viewer; a folder
// that cannot be entered gives startPathNotFound or startAccessDenied), or the refusal of
// viewerLaunch (startPathNotFound, startFileNotFound, startNeedsWine,
// startRelativeWinePrefix), nothing started then. It keeps no state and may be called
// from any thread.
int startViewer(const QString& viewer, const QString& dataFile, int showMode);

} // namespace platform
