#pragma once

#include "folders/drives.h"

#include <QComboBox>
#include <QStringList>

namespace toolkit {

// A drive list: a drop-down list of the drives (see above), whose chosen drive starts as
// the one holding the program's current directory. change() is raised when the user picks
// a drive, whether or not it is the one chosen before. A drive whose root cannot be read (a volume without a
// readable medium, a folder without read permission) cannot be picked: the list beeps, goes
// back to the drive chosen before and raises nothing. The root is looked at on a thread of its
// own, the window waiting for it at most diskAnswerBound (disk_answer.h): a volume that does
// not answer in that time (a network share whose server is gone) counts as unreadable, and
// as long as it has not answered, picking it again beeps at once. The list is read anew each
// time it opens, so volumes mounted meanwhile appear.
//
// After the volumes come the drives of the Wine prefix (platform::wineDrives), named by
// letter as Windows names them ("C:" for its drive_c), so that a viewer copied from Windows
// is reached without walking into the hidden prefix folder. They are asked for on a thread
// of their own each time the list is filled, the window waiting at most diskAnswerBound;
// drives that have not answered by then are left out until the list opens again.
class DriveList : public QComboBox
{
    Q_OBJECT

public:
    explicit DriveList(QWidget* parent = nullptr);

    // The chosen drive: a volume's mount point, such as "/" or "/media/usb", or the folder
    // a drive of the Wine prefix (listed after the volumes by its letter, "C:") leads to.
    QString drive() const;

    // The drives listed, in their order.
    QStringList drives() const;

    void showPopup() override;

Q_SIGNALS:
    void change();

private:
    void fill(const QStringList& drives, const QString& chosen);
    void onActivated(int index);

    QString m_chosen; // what to go back to when the drive picked cannot be read
};

} // namespace toolkit
