#include "toolkit/drive_list.h"

#include "folders/disk_answer.h"
#include "platform/wine_prefix.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalBlocker>
#include <QStyle>

namespace toolkit {

namespace {

// The drives of the Wine prefix, asked off the window's thread as their targets may be on
// any volume; none when they do not answer in diskAnswerBound.
std::vector<platform::WineDrive> wineDrivesNow()
{
    const QByteArray prefix = platform::winePrefix();
    const auto answer =
        folders::DiskAnswer<std::vector<platform::WineDrive>>::ask([prefix] { return platform::wineDrives(prefix); });
    return answer.waitFor(folders::diskAnswerBound) ? answer.value() : std::vector<platform::WineDrive>();
}

} // namespace

DriveList::DriveList(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    const QStringList drives = folders::mountedDrives();
    fill(drives, folders::driveHolding(QDir::currentPath(), drives));
    connect(this, &QComboBox::activated, this, &DriveList::onActivated);
}

QString DriveList::drive() const
{
    const QString folder = currentData().toString();
    return folder.isEmpty() ? currentText() : folder;
}

QStringList DriveList::drives() const
{
    QStringList drives;
    for (int index = 0; index < count(); ++index)
        drives << itemText(index);
    return drives;
}

void DriveList::showPopup()
{
    // Volumes come and go while a form is open (a stick plugged in, a share mounted).
    fill(folders::mountedDrives(), currentText());
    QComboBox::showPopup();
}

void DriveList::fill(const QStringList& drives, const QString& chosen)
{
    const QSignalBlocker blocker(this);
    // After the volumes, the Wine prefix's drives by letter, each leading to its folder.
    const std::vector<platform::WineDrive> wineDrives = wineDrivesNow();
    QStringList names = drives;
    for (const platform::WineDrive& wineDrive : wineDrives)
        names << wineDrive.name;
    if (names != this->drives()) {
        clear();
        const QIcon icon = style()->standardIcon(QStyle::SP_DriveHDIcon);
        for (const QString& drive : drives)
            addItem(icon, drive);
        for (const platform::WineDrive& wineDrive : wineDrives)
            addItem(icon, wineDrive.name, QFile::decodeName(wineDrive.folder));
    }
    // A drive unmounted meanwhile gives way to the volume it was mounted on.
    const int wineIndex = names.indexOf(chosen, drives.size());
    setCurrentIndex(wineIndex >= 0
                        ? wineIndex
                        : findText(folders::driveHolding(chosen, drives), Qt::MatchExactly | Qt::MatchCaseSensitive));
    m_chosen = currentText();
}

void DriveList::onActivated(int index)
{
    const QString folder = itemData(index).toString();
    if (!folders::rootAnswersReadable(folder.isEmpty() ? itemText(index) : folder)) {
        const QSignalBlocker blocker(this);
        setCurrentIndex(findText(m_chosen, Qt::MatchExactly | Qt::MatchCaseSensitive));
        QApplication::beep();
        return;
    }
    m_chosen = itemText(index);
    Q_EMIT change();
}

} // namespace toolkit
