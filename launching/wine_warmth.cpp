/*
 * Starts the viewer's own Wine launch with its arguments swapped for a hold request, reading from
 * a pipe whose write end goes to the caller.
 */
#include "launching/wine_warmth.h"

#include "launching/viewer_launch.h"
#include "launching/wine_prefix.h"

namespace launching {

platform::Descriptor keepWineReady(const QString& viewer)
{
    const ViewerLaunch launch = viewerLaunch(viewer, QString(), showRestored);
    if (launch.refused || !isWindowsKind(launch.kind) || !launch.reportsResult || !prefixIsSetUp(launch.prefix)
        || prefixLacks32BitSystem(launch.prefix))
        return platform::Descriptor();
    platform::Descriptor readEnd, writeEnd;
    if (!platform::openPipe(readEnd, writeEnd))
        return platform::Descriptor();
    ProgramLaunch hold;
    hold.program = launch.program;
    // With only the launch's first argument and "--hold", wWinMain counts two arguments and waits
    // for end of input.
    hold.arguments = {launch.arguments.front(), "--hold"};
    hold.environment = launch.environment;
    hold.standardInput = readEnd.get();
    if (startLaunch(hold) <= highestStartFailure)
        return platform::Descriptor();
    return writeEnd;
}

} // namespace launching
