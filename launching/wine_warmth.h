#pragma once

#include "platform/descriptor.h"

#include <QString>

namespace launching {

// Wine kept ready for the viewer's prefix while PVD runs, so that the first EXECUTE costs
// what a later one costs: a Wine process of PVD's own (pvd-winexec.exe --hold) that waits
// for its standard input, a pipe from PVD, to end, and so keeps Wine's server for the
// prefix running and its libraries loaded. When PVD ends, however it ends, the pipe ends,
// the process goes and Wine's server follows after its usual linger of a few seconds.

// Starts the Wine process for `viewer` when it is a Windows program (viewerLaunch()) that
// Wine would start in a prefix Wine has already set up and that needs no mending: no
// prefix is made or changed before EXECUTE, and nothing starts for a native viewer.
// Gives the write end of the pipe, which the caller keeps as long as Wine is to stay ready;
// none when nothing started. May wait on the viewer's disk: never on the window's thread.
platform::Descriptor keepWineReady(const QString& viewer);

} // namespace launching
