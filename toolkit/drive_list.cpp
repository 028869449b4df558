#include "toolkit/drive_list.h"

#include <QApplication>
#include <QDir>
#include <QSignalBlocker>
#include <QStyle>

namespace toolkit {

DriveList::DriveList(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    const QStringList drives = folders::mountedDrives();
    fill(drives, folders::driveHolding(QDir::currentPath(), drives));
    connect(this, &QComboBox::activated, this, &DriveList::onActivated);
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
    fill(folders::mountedDrives(), drive());
    QComboBox::showPopup();
}

void DriveList::fill(const QStringList& drives, const QString& chosen)
{
    const QSignalBlocker blocker(this);
    if (drives != this->drives()) {
        clear();
        const QIcon icon = style()->standardIcon(QStyle::SP_DriveHDIcon);
        for (const QString& drive : drives)
            addItem(icon, drive);
    }
    // A drive unmounted meanwhile gives way to the volume it was mounted on.
    setCurrentIndex(findText(folders::driveHolding(chosen, drives), Qt::MatchExactly | Qt::MatchCaseSensitive));
    m_chosen = currentText();
}

void DriveList::onActivated(int index)
{
    if (!folders::rootAnswersReadable(itemText(index))) {
        const QSignalBlocker blocker(this);
        setCurrentIndex(findText(m_chosen, Qt::MatchExactly | Qt::MatchCaseSensitive));
        QApplication::beep();
        return;
    }
    m_chosen = itemText(index);
    Q_EMIT change();
}

} // namespace toolkit
