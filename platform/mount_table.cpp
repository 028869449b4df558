/*
 * Turns mount table text into a list, cutting each line into fields before undoing escapes, so
 * that an escaped blank in a mount point doesn't split it.
 */
#include "platform/mount_table.h"

#include "platform/system_interface.h"

namespace platform {
namespace {

// The kernel writes blanks, tabs, line ends and backslashes in a mount point as "\ooo".
QByteArray unescapeMountPoint(const QByteArray& field)
{
    QByteArray result;
    result.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // A first digit of at most 3 keeps the value within a byte ("\377" is 255); a backslash
        // without three such digits after it is copied as it stands.
        const bool octal = field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3'
                        && field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7';
        if (octal) {
            // "\040" gives 0 | 4 << 3 | 0 = 32, a blank.
            result += char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
            i += 3;
        } else {
            result += field[i];
        }
    }
    return result;
}

} // namespace

QList<Mount> parseMountTable(const QByteArray& table)
{
    QList<Mount> mounts;
    for (const QByteArray& line : table.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 3)
            continue;
        mounts.append({fields[0], unescapeMountPoint(fields[1]), fields[2]});
    }
    return mounts;
}

QList<Mount> mountedVolumes()
{
    return parseMountTable(systemInterface().mountTable());
}

} // namespace platform
