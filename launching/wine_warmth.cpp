#include "launching/wine_warmth.h"

#include "launching/viewer_launch.h"
#include "launching/wine_prefix.h"
#include "platform/system_interface.h"

#include <fcntl.h>

namespace launching {

platform::Descriptor keepWineReady(const QString& viewer)
{
    const ViewerLaunch launch = viewerLaunch(viewer, QString(), showRestored);
    if (launch.refused || !isWindowsKind(launch.kind) || !launch.reportsResult || !prefixIsSetUp(launch.prefix)
        || prefixLacks32BitSystem(launch.prefix))
        return platform::Descriptor();
    int input[2];
    if (platform::systemInterface().pipe(input, O_CLOEXEC) != 0)
        return platform::Descriptor();
    const platform::Descriptor readEnd(input[0]);
    platform::Descriptor writeEnd(input[1]);
    ProgramLaunch hold;
    hold.program = launch.program;
    hold.arguments = {launch.arguments.front(), "--hold"};
    hold.environment = launch.environment;
    hold.standardInput = readEnd.get();
    if (startLaunch(hold) <= highestStartFailure)
        return platform::Descriptor();
    return writeEnd;
}

} // namespace launching
