#include "launching/wine_warmth.h"

#include "launching/viewer_launch.h"
#include "launching/wine_prefix.h"
#include "platform/system_interface.h"

#include <fcntl.h>
#include <unistd.h>

namespace launching {

int keepWineReady(const QString& viewer)
{
    const ViewerLaunch launch = viewerLaunch(viewer, QString(), showRestored);
    if (launch.refused || !isWindowsKind(launch.kind) || !launch.reportsResult || !prefixIsSetUp(launch.prefix)
        || prefixLacks32BitSystem(launch.prefix))
        return -1;
    int input[2];
    if (platform::systemInterface().pipe(input, O_CLOEXEC) != 0)
        return -1;
    ProgramLaunch hold;
    hold.program = launch.program;
    hold.arguments = {launch.arguments.front(), "--hold"};
    hold.environment = launch.environment;
    hold.standardInput = input[0];
    const int result = startLaunch(hold);
    ::close(input[0]);
    if (result <= highestStartFailure) {
        ::close(input[1]);
        return -1;
    }
    return input[1];
}

} // namespace launching
