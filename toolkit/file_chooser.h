#pragma once

#include <functional>

class QObject;

namespace toolkit {

class DirectoryList;
class DriveList;
class FileList;

// Links the drive, directory and file lists of a form that chooses a file, the way such
// forms link them. A drive picked in `drives` sets `directories` to that drive (which runs
// the directory step nested, when its directory changes); a directory change of
// `directories`, the user's or the program's, shows in `drives` the drive it is on
// (DriveList::showDriveOf) and sets `files` to that directory, relisted with no file selected;
// `drives` shows that drive again once it knows the Wine prefix's drives. After each of the
// two, `moved` runs, so that the form can show the path now chosen (SelectedFilePath). File
// clicks are left to the form.
//
// The connections last as long as `context` (the form) and the lists do.
void linkFileChooser(DriveList& drives, DirectoryList& directories, FileList& files, QObject* context,
                     const std::function<void()>& moved);

} // namespace toolkit
