#include "settings/settings.h"

#include "platform/profile_file.h"

namespace {

// A value comes back through a buffer of this many bytes, its terminating zero included.
constexpr qsizetype readBufferSize = 256;

WriteFailureReporter& writeFailureReporter()
{
    static WriteFailureReporter reporter;
    return reporter;
}

} // namespace

QString ReadSetting(QString section, QString key, QString fileName)
{
    return platform::readProfileString(section, key, QString(), readBufferSize, fileName);
}

void WriteSetting(QString section, QString key, QString value, QString fileName)
{
    if (!platform::writeProfileString(section, key, value, fileName) && writeFailureReporter())
        writeFailureReporter()(writeFailureMessage());
}

QString writeFailureMessage()
{
    return QStringLiteral("INIファイルが書き込めません");
}

void setWriteFailureReporter(WriteFailureReporter reporter)
{
    writeFailureReporter() = std::move(reporter);
}
