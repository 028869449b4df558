#pragma once

#include "launching/start_result.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace launching {

// The program-start service: starts another program and returns at once with a small
// result number, in the numbering of the Windows program start (WinExec), so that callers
// read the same numbers on every platform.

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

// One program to start: the file, its arguments, its folder and what its environment gains.
struct ProgramLaunch
{
    QByteArray program;                  // the file to run, or a bare name to look for on PATH
    std::vector<QByteArray> arguments;   // argv[1] onwards
    QByteArray folder;                   // the folder it starts in; empty for the caller's own
    std::vector<QByteArray> environment; // "NAME=value" entries that replace or add to the caller's
    int standardInput = -1;              // when >= 0: what it reads as its standard input
};

// Starts `launch` as startProgram starts a program (detached, in a session of its own, never
// the caller's child), with its arguments, in its folder (one that cannot be entered gives
// startPathNotFound or startAccessDenied) and with its environment. The result numbers are
// those of startProgram.
int startLaunch(const ProgramLaunch& launch);

// How a program that was waited for ended.
struct ProgramRun
{
    int result = startOtherFailure; // startSucceeded once it ran, else why it could not start
    int exitCode = -1;              // its exit status, -1 when a signal ended it
    QByteArray output;              // what it wrote to its standard output, at most 64 KiB
    QByteArray errors;              // what it wrote to its standard error, at most 64 KiB
};

// Starts `launch` as startLaunch does, in a session of its own, but as the caller's child
// with its standard output and error read into the result, and waits until it has ended.
// What it wrote to its standard error is also passed on to the caller's. Programs it starts in
// turn may keep its output and error open: they are not waited for, and what they write
// after it has ended goes nowhere. Waits as long as the program runs.
ProgramRun runToEnd(const ProgramLaunch& launch);

} // namespace launching
