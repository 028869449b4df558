#pragma once

#include "folders/disk_answer.h"
#include "folders/drives.h"
#include "platform/wine_drives.h"

#include <QComboBox>
#include <QStringList>
#include <QTimer>

#include <vector>

namespace toolkit {

// A drive list: a drop-down list of the drives (folders/drives.h), whose chosen drive starts
// as the one holding the program's current directory. change() is raised when the user picks
// a drive, whether or not it is the one chosen before, once its root is known to be readable.
// A drive whose root cannot be read (a volume without a readable medium, a folder without
// read permission) cannot be picked: the list beeps, goes back to the drive chosen before and
// raises nothing. The root is looked at on a disk thread, the window never waiting for it:
// meanwhile the list shows the drive picked with a busy cursor and takes no other pick (keys
// that move, the wheel and the pop-up are ignored; Enter, Escape and Tab do as ever). A
// volume that does not answer in diskAnswerBound (a network share whose server is gone)
// counts as unreadable, and as long as it has not answered, picking it again beeps at once.
// The list is read anew each time it opens, so volumes mounted meanwhile appear. Whether a
// local volume's mount point is a folder is asked of its disk, the window not waiting for it:
// each is listed meanwhile, and the volumes are listed anew when the answer comes
// (askingForMountPoints() true until then).
//
// After the volumes come the drives of the Wine prefix (platform::wineDrives), named by
// letter as Windows names them ("C:" for its drive_c), so that a viewer copied from Windows
// is reached without walking into the hidden prefix folder. Their links may lead to any
// volume, so they are asked for on disk threads each time the list is filled (unless the
// questions before are still out), each drive on its own (folders::WineDriveAnswers), the
// window never waiting: the list shows the ones it knew until the answers come, and then
// those answered, a Wine drive chosen staying chosen while it is there, so that a drive whose
// volume does not answer hides only itself. wineDrivesKnown() is raised whenever every
// answer asked for has come.
class DriveList : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(bool asking READ isAsking)
    Q_PROPERTY(bool askingForWineDrives READ isAskingForWineDrives)
    Q_PROPERTY(bool askingForMountPoints READ isAskingForMountPoints)

public:
    explicit DriveList(QWidget* parent = nullptr);
    ~DriveList() override;
    Q_DISABLE_COPY_MOVE(DriveList)

    // The chosen drive: a volume's mount point, such as "/" or "/media/usb", or the folder
    // a drive of the Wine prefix (listed after the volumes by its letter, "C:") leads to.
    QString drive() const;

    // The drives listed, in their order.
    QStringList drives() const;

    // True while the drive picked is being looked at.
    bool isAsking() const { return m_asking.isValid(); }
    // True from a fill of the list until the Wine prefix's drives have come.
    bool isAskingForWineDrives() const { return m_wineDrives.isAsking(); }
    // True while the volumes listed may change with a mount point's late answer.
    bool isAskingForMountPoints() const { return m_askingForMountPoints; }

    // Shows as chosen the drive that holds `folder`, a directory list's current directory,
    // raising nothing: the Wine prefix's drive it lies in (by the text of the drives the
    // lists have been told, toolkit/wine_drive_table.h), else, when a Wine drive is chosen,
    // the volume holding it. A volume chosen stays chosen for a folder on no Wine drive, as its
    // directory list walks the Linux folders from "/". Ignored while a pick is looked at.
    void showDriveOf(const QString& folder);

    void showPopup() override;

Q_SIGNALS:
    void change();
    void wineDrivesKnown();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void fill(const QStringList& drives, const QString& chosen);
    void onActivated(int index);
    void onAnswered(bool readable);
    void askForWineDrives();
    void showWineDrives(const std::vector<platform::WineDrive>& wineDrives);
    void onMountPointsAnswered();

    QString m_chosen;                       // what to go back to when the drive picked cannot be read
    folders::DiskAnswer<bool> m_asking;     // whether the drive picked can be read, until it comes
    QTimer m_bound;                         // how long it may take
    qsizetype m_volumes = 0;                // the items before the Wine prefix's drives
    folders::WineDriveAnswers m_wineDrives; // each drive answered on its own
    QByteArray m_winePrefix;                // the prefix they were asked for last
    bool m_askingForMountPoints = false;
};

} // namespace toolkit
