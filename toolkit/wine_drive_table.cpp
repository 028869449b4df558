/*
 * Keeps one prefix's drive list, replaced whole by each answer; path lookups read it through
 * drives(), which yields nothing once the prefix in use is another.
 */
#include "toolkit/wine_drive_table.h"

#include <algorithm>

namespace toolkit {

WineDriveTable& WineDriveTable::instance()
{
    static WineDriveTable table;
    return table;
}

bool WineDriveTable::answered(const QByteArray& prefix, std::vector<platform::WineDrive> drives)
{
    const auto sameDrive = [](const platform::WineDrive& one, const platform::WineDrive& other) {
        return one.name == other.name && one.folder == other.folder;
    };
    // Must run before the members are overwritten. Lists of unequal length differ, as do the same
    // drives in another order, or equal drives under a new prefix.
    const bool same =
        prefix == m_prefix && std::equal(drives.cbegin(), drives.cend(), m_drives.cbegin(), m_drives.cend(), sameDrive);
    m_prefix = prefix;
    m_drives = std::move(drives);
    return !same;
}

std::vector<platform::WineDrive> WineDriveTable::drives() const
{
    // The prefix is named by the environment (the account's home where HOME is not set).
    return m_prefix == platform::winePrefix() ? m_drives : std::vector<platform::WineDrive>{};
}

QString WineDriveTable::windowsForm(const QString& path) const
{
    return platform::windowsFormInDrives(path, drives());
}

} // namespace toolkit
