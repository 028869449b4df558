// Folders that this process cannot read, even when the tests run as root.
#pragma once

#include <QFile>
#include <QString>
#include <QThreadPool>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace test {

// While alive, the calling thread gives up the two capabilities that let root read and
// search every folder whatever its permission bits (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH),
// so that a folder without read permission is one for root too. It takes them back when it
// goes. A process without them (any other user) is not changed. Capabilities belong to a
// thread and are handed down to the threads it starts, so Qt's pool, whose threads read the
// lists' folders, is emptied on both sides: the threads it starts meanwhile come from this
// one, without the capabilities.
class PermissionBitsBind final
{
public:
    PermissionBitsBind()
    {
        QThreadPool::globalInstance()->waitForDone(10000);
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &= ~((1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH));
        m_dropped = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~PermissionBitsBind()
    {
        if (!m_dropped)
            return;
        ::syscall(SYS_capset, &m_header, m_saved);
        QThreadPool::globalInstance()->waitForDone(10000);
    }
    PermissionBitsBind(const PermissionBitsBind&) = delete;
    PermissionBitsBind& operator=(const PermissionBitsBind&) = delete;

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_dropped = false;
};

// Takes every permission from a folder for its lifetime (chmod 000), and gives them back
// (0700) so that the temporary folder holding it can be removed.
class LockedFolder final
{
public:
    explicit LockedFolder(const QString& path) : m_path(QFile::encodeName(path)) { ::chmod(m_path.constData(), 0); }
    ~LockedFolder() { ::chmod(m_path.constData(), 0700); }
    LockedFolder(const LockedFolder&) = delete;
    LockedFolder& operator=(const LockedFolder&) = delete;

private:
    QByteArray m_path;
};

} // namespace test
