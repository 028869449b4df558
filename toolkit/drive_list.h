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
class DriveList : public QComboBox
{
    Q_OBJECT

public:
    explicit DriveList(QWidget* parent = nullptr);

    // The chosen drive's text: its mount point, such as "/" or "/media/usb".
    QString drive() const { return currentText(); }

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
