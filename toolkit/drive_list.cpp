#include "toolkit/drive_list.h"

#include "toolkit/wine_drive_table.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QWheelEvent>

#include <optional>

namespace toolkit {

DriveList::DriveList(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    connect(&m_wineDrives, &folders::WineDriveAnswers::answered, this, [this](bool complete) {
        WineDriveTable::instance().answered(m_winePrefix, m_wineDrives.known());
        showWineDrives(m_wineDrives.known());
        if (complete)
            Q_EMIT wineDrivesKnown();
    });
    const QStringList drives = folders::mountedDrives();
    fill(drives, folders::driveHolding(QDir::currentPath(), drives));
    connect(this, &QComboBox::activated, this, &DriveList::onActivated);
    m_bound.setSingleShot(true);
    m_bound.setInterval(folders::diskAnswerBound);
    // An answer in by the bound counts, though its queued call may come after the timer's.
    connect(&m_bound, &QTimer::timeout, this,
            [this] { onAnswered(m_asking.isValid() && m_asking.isAnswered() && m_asking.value()); });
    connect(&folders::MountPointNotices::instance(), &folders::MountPointNotices::answered, this,
            &DriveList::onMountPointsAnswered);
}

DriveList::~DriveList()
{
    m_asking.drop();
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
    if (isAsking())
        return;
    // Volumes come and go while a form is open (a stick plugged in, a share mounted).
    fill(folders::mountedDrives(), currentText());
    QComboBox::showPopup();
}

void DriveList::showDriveOf(const QString& folder)
{
    if (isAsking())
        return;
    const QString windowsForm = WineDriveTable::instance().windowsForm(folder);
    int shown = currentIndex();
    if (!windowsForm.isEmpty()) {
        const int wineDrive = findText(windowsForm.left(2), Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (wineDrive >= m_volumes)
            shown = wineDrive;
    } else if (currentIndex() >= m_volumes) {
        shown = findText(folders::driveHolding(folder, drives().mid(0, m_volumes)),
                         Qt::MatchExactly | Qt::MatchCaseSensitive);
    }
    if (shown < 0)
        return;
    const QSignalBlocker blocker(this);
    setCurrentIndex(shown);
    m_chosen = currentText();
}

void DriveList::fill(const QStringList& drives, const QString& chosen)
{
    const QSignalBlocker blocker(this);
    m_askingForMountPoints = folders::MountPointNotices::instance().waiting();
    if (drives != this->drives().mid(0, m_volumes)) {
        // The Wine prefix's drives known so far stay after the new volumes.
        while (m_volumes > 0)
            removeItem(int(--m_volumes));
        const QIcon icon = style()->standardIcon(QStyle::SP_DriveHDIcon);
        for (const QString& drive : drives)
            insertItem(int(m_volumes++), icon, drive);
    }
    // A drive unmounted meanwhile gives way to the volume it was mounted on.
    const int wineIndex = findText(chosen, Qt::MatchExactly | Qt::MatchCaseSensitive);
    setCurrentIndex(wineIndex >= m_volumes
                        ? wineIndex
                        : findText(folders::driveHolding(chosen, drives), Qt::MatchExactly | Qt::MatchCaseSensitive));
    if (!isAsking())
        m_chosen = currentText();
    askForWineDrives();
}

void DriveList::onMountPointsAnswered()
{
    // A volume whose mount point turned out to be a file goes, as if the list were opened anew.
    fill(folders::mountedDrives(), currentText());
}

void DriveList::askForWineDrives()
{
    m_winePrefix = platform::winePrefix();
    m_wineDrives.ask(m_winePrefix);
}

void DriveList::showWineDrives(const std::vector<platform::WineDrive>& wineDrives)
{
    // Each drive by its letter and the folder it leads to, either of which may have changed.
    QStringList answered;
    for (const platform::WineDrive& wineDrive : wineDrives)
        answered << wineDrive.name + QLatin1Char('\n') + QFile::decodeName(wineDrive.folder);
    QStringList listed;
    for (int index = int(m_volumes); index < count(); ++index)
        listed << itemText(index) + QLatin1Char('\n') + itemData(index).toString();
    if (answered != listed) {
        const QSignalBlocker blocker(this);
        const bool wineDriveChosen = currentIndex() >= m_volumes;
        const QString chosenName = currentText();
        const QString chosenFolder = drive();
        while (count() > m_volumes)
            removeItem(count() - 1);
        const QIcon icon = style()->standardIcon(QStyle::SP_DriveHDIcon);
        for (const platform::WineDrive& wineDrive : wineDrives)
            addItem(icon, wineDrive.name, QFile::decodeName(wineDrive.folder));
        // A Wine drive chosen stays chosen; one gone since gives way to the volume that holds
        // its folder.
        if (wineDriveChosen) {
            const int kept = findText(chosenName, Qt::MatchExactly | Qt::MatchCaseSensitive);
            setCurrentIndex(kept >= m_volumes
                                ? kept
                                : findText(folders::driveHolding(chosenFolder, drives().mid(0, m_volumes)),
                                           Qt::MatchExactly | Qt::MatchCaseSensitive));
        }
        if (!isAsking())
            m_chosen = currentText();
    }
}

void DriveList::keyPressEvent(QKeyEvent* event)
{
    // While a pick is looked at, only the keys that do not pick go on.
    static const QList<int> passed = {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Tab, Qt::Key_Backtab};
    if (isAsking() && !passed.contains(event->key())) {
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void DriveList::wheelEvent(QWheelEvent* event)
{
    if (isAsking()) {
        event->accept();
        return;
    }
    QComboBox::wheelEvent(event);
}

void DriveList::mousePressEvent(QMouseEvent* event)
{
    if (isAsking()) {
        event->accept();
        return;
    }
    QComboBox::mousePressEvent(event);
}

void DriveList::onActivated(int index)
{
    m_asking.drop(); // a pick out before, should one be, is no longer wanted
    const QString folder = itemData(index).toString();
    std::optional<folders::DiskAnswer<bool>> answer =
        folders::askRootReadable(folder.isEmpty() ? itemText(index) : folder);
    if (!answer) {
        onAnswered(false); // still silent since it was last picked
        return;
    }
    m_asking = *answer;
    m_asking.whenAnswered(this, [this](const bool& readable) { onAnswered(readable); });
    m_bound.start();
    setCursor(Qt::BusyCursor);
}

void DriveList::onAnswered(bool readable)
{
    m_bound.stop();
    m_asking.drop();
    m_asking = {};
    unsetCursor();
    if (!readable) {
        const QSignalBlocker blocker(this);
        setCurrentIndex(findText(m_chosen, Qt::MatchExactly | Qt::MatchCaseSensitive));
        QApplication::beep();
        return;
    }
    m_chosen = currentText();
    Q_EMIT change();
}

} // namespace toolkit
