#pragma once

#include "launching/start_result.h"

#include <QString>

namespace launching {

// Starts the viewer `viewer` with the data file `dataFile` as viewerLaunch()
// (viewer_launch.h) works it out: a program of this system directly, with the data file as
// its one argument; a Windows program through Wine, in its own folder, with the command
// line WinExec gives it. Nothing of either text is changed for the caller.
//
// A native viewer's result is startProgram's, given once it has been loaded. A Windows
// viewer's is Windows' own, handed back by pvd-winexec once the viewer runs and waits for
// input (or after 30 seconds, as WinExec waits): startSucceeded, startOutOfMemory for a
// damaged program, startFileNotFound, startPathNotFound. Where Wine itself could not start
// anything (it exits without pvd-winexec's result and with a failure), or the viewer ends
// at once because Wine's loader could not set it up, the result is startWineFailed and
// its detail what Wine wrote to its standard error. A prefix that lacks its 32-bit system
// folder (prefixLacks32BitSystem) is mended first (mendPrefix), its failure given as such.
// Refusals of viewerLaunch are given as they are, nothing started then.
//
// Waits as long as Wine takes to start the viewer (a minute or more where Wine first sets
// up a prefix); keeps no state and may be called from any thread but the window's.
StartResult startViewer(const QString& viewer, const QString& dataFile, int showMode);

} // namespace launching
