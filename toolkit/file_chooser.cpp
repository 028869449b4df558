#include "toolkit/file_chooser.h"

#include "toolkit/directory_list.h"
#include "toolkit/drive_list.h"
#include "toolkit/file_list.h"

namespace toolkit {

void linkFileChooser(DriveList& drives, DirectoryList& directories, FileList& files, QObject* context,
                     const std::function<void()>& moved)
{
    QObject::connect(&drives, &DriveList::change, context, [&drives, &directories, moved] {
        directories.setPath(drives.drive()); // runs the directory step first when the directory changes
        moved();
    });
    // The prefix's drives come after the lists are made: lists opened on a Wine drive show it,
    // and the form the path in its Windows form.
    QObject::connect(&drives, &DriveList::wineDrivesKnown, context, [&drives, &directories, moved] {
        drives.showDriveOf(directories.path());
        if (directories.showWineDrive())
            moved();
    });
    QObject::connect(&directories, &DirectoryList::change, context, [&drives, &directories, &files, moved] {
        drives.showDriveOf(directories.path()); // a folder walked into on another drive, a Wine drive left
        files.setPath(directories.path());
        moved();
    });
}

} // namespace toolkit
