#include "launching/viewer_start.h"

#include "launching/viewer_launch.h"
#include "launching/wine_prefix.h"

#include <QFile>
#include <QStringList>

namespace launching {

namespace {

// What Wine wrote that says why it failed: its lines but the notes it makes of things not
// done yet ("fixme:"), the last of them.
QString wineReport(const QByteArray& errors)
{
    QStringList lines;
    for (const QByteArray& line : errors.split('\n')) {
        if (!line.trimmed().isEmpty() && !line.contains(":fixme:"))
            lines << QString::fromUtf8(line.trimmed());
    }
    return lines.mid(std::max<qsizetype>(lines.size() - 6, 0)).join(QLatin1Char('\n'));
}

// The start result pvd-winexec handed back, from what it wrote and how Wine ended.
StartResult starterResult(const ProgramRun& run)
{
    int number = -1;
    QByteArray endedWith;
    for (const QByteArray& line : run.output.split('\n')) {
        if (line.startsWith("result "))
            number = line.mid(7).toInt();
        if (line.startsWith("ended "))
            endedWith = line.mid(6).trimmed();
    }
    const QString report = wineReport(run.errors);
    if (!endedWith.isEmpty()) {
        const QString status = QStringLiteral("status 0x") + QString::fromLatin1(endedWith);
        return {startWineFailed, report.isEmpty() ? status : report + QLatin1Char('\n') + status, {}};
    }
    if (number >= 0)
        return {number, {}, {}};
    // No result: Wine did not run pvd-winexec through. With a failure, what Wine said is
    // the reason; a wine that ends well without one has started what it was given.
    if (run.exitCode != 0)
        return {startWineFailed, report.isEmpty() ? QStringLiteral("wine: exit %1").arg(run.exitCode) : report, {}};
    return {startSucceeded, {}, {}};
}

} // namespace

StartResult startViewer(const QString& viewer, const QString& dataFile, int showMode)
{
    const ViewerLaunch launch = viewerLaunch(viewer, dataFile, showMode);
    if (launch.refused)
        return {launch.result, launch.detail, launch.notice};
    if (isWindowsKind(launch.kind) && !launch.loaders.loader32.isEmpty() && !launch.loaders.loader64.isEmpty()
        && prefixLacks32BitSystem(launch.prefix)) {
        StartResult mended = mendPrefix(launch.prefix, launch.loaders);
        if (mended.number != startSucceeded)
            return mended;
    }
    if (!launch.reportsResult)
        return {startLaunch(launch), {}, launch.notice};
    const ProgramRun run = runToEnd(launch);
    if (run.result != startSucceeded)
        return {run.result, {}, launch.notice};
    StartResult result = starterResult(run);
    result.notice = launch.notice;
    return result;
}

} // namespace launching
