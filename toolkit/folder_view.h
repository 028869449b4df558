#pragma once

#include "folders/folder_listing.h"

#include <QListView>

namespace toolkit {

// Has `view` lay out its rows in slices between events once `model` holds more than
// batchedLayoutRows of them, and all at once again when its folder is set anew: the view's
// layout takes time in proportion to its rows, too long for one step at a million.
constexpr int batchedLayoutRows = 50000;
void layOutLargeFoldersInSlices(QListView* view, folders::FolderModel* model);

} // namespace toolkit
