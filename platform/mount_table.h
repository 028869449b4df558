#pragma once

#include <QByteArray>
#include <QList>

namespace platform {

// One mount of the mount table.
struct Mount
{
    QByteArray device;
    QByteArray mountPoint; // the bytes of the path, the table's "\ooo" escapes undone
    QByteArray type;       // the file system's type, such as "ext4" or "nfs4"
};

// The mounts that the text of a mount table names, in its order: one a line, fields
// separated by blanks or tabs (device, mount point, type, options...). Lines of fewer than
// three fields are skipped.
QList<Mount> parseMountTable(const QByteArray& table);

// The mounts of this process now, from systemInterface().mountTable(); none when the
// table cannot be read.
QList<Mount> mountedVolumes();

} // namespace platform
