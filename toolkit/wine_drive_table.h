#pragma once

#include "platform/wine_drives.h"

#include <QString>

#include <vector>

namespace toolkit {

// The Wine prefix's drives (letter and the folder its link leads to) as a drive list last had
// them answered on a disk thread (platform::wineDrives), shared by the lists of every form:
// the Windows form of a path comes from this table alone, so that a click, a folder change or
// a drive pick asks no volume for it. Empty until the first answer comes; the lists are told
// of each answer (DriveList::wineDrivesKnown) and show their paths anew. Used on the window's
// thread only.
class WineDriveTable final
{
public:
    static WineDriveTable& instance();

    // The drives of the prefix `prefix`, as answered now. Returns whether they differ from
    // those known before.
    bool answered(const QByteArray& prefix, std::vector<platform::WineDrive> drives);

    // The drives known for the prefix in use now (platform::winePrefix), none while they have
    // not come.
    std::vector<platform::WineDrive> drives() const;

    // platform::windowsFormInDrives of `path` in the drives known: empty for a path on no
    // Wine drive, and for every path while the drives have not come.
    QString windowsForm(const QString& path) const;

private:
    WineDriveTable() = default;

    QByteArray m_prefix;
    std::vector<platform::WineDrive> m_drives;
};

} // namespace toolkit
