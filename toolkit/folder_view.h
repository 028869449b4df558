#pragma once

#include "folders/folder_listing.h"

#include <QListView>

namespace toolkit {

// Sets `view` up as a list of the rows of `model`, as the directory and file lists are: one
// row selected at a time, nothing edited in place, rows of one height that are never measured
// one by one however many there are, and no horizontal scroll bar. Once `model` holds more than
// batchedLayoutRows rows the view lays them out in slices between events, and all at once again
// when its folder is set anew: the view's layout takes time in proportion to its rows, too long
// for one step at a million.
constexpr int batchedLayoutRows = 50000;
void setUpFolderView(QListView* view, folders::FolderModel* model);

} // namespace toolkit
