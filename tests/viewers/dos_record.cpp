/*
 * Reads back the text a recording viewer leaves and accepts it only when whole. The tail is cut
 * out by its stated length, not by line ends, since it may hold a zero byte or a line end itself.
 */
#include "dos_record.h"

#include <QFile>
#include <QList>

namespace test {

std::optional<DosRecord> readDosRecord(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (!bytes.startsWith("length "))
        return std::nullopt;
    const qsizetype lengthEnd = bytes.indexOf("\r\n");
    bool number = false;
    const int length = bytes.mid(7, lengthEnd - 7).toInt(&number);
    const QByteArray tailStart = "\r\ntail ";
    if (!number || bytes.mid(lengthEnd, tailStart.size()) != tailStart)
        return std::nullopt;
    DosRecord record;
    const qsizetype tailAt = lengthEnd + tailStart.size();
    record.tail = bytes.mid(tailAt, length);
    // With folder C:\DOLVU the rest splits into "\r", "folder C:\DOLVU\r", "opened 1\r" and an
    // empty piece after the last line end.
    const QList<QByteArray> lines = bytes.mid(tailAt + length).split('\n');
    if (record.tail.size() != length || lines.size() != 4 || lines[0] != "\r" || !lines[1].startsWith("folder ")
        || !lines[2].startsWith("opened ") || !lines[3].isEmpty())
        return std::nullopt;
    record.folder = lines[1].mid(7).chopped(1);
    record.opened = lines[2].mid(7).chopped(1) == "1";
    return record;
}

} // namespace test
