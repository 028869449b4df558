/*
 * Configures a list view, then lets the model's signals pick its layout mode: Batched once
 * inserted rows pass the limit, SinglePass again after a reset.
 */
#include "toolkit/folder_view.h"

namespace toolkit {

void setUpFolderView(QListView* view, folders::FolderModel* model)
{
    view->setModel(model);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setUniformItemSizes(true);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Counts only in Batched mode: 50001 rows take slices of 20000, 20000 and 10001.
    view->setBatchSize(20000);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, view, [view, model] {
        if (view->layoutMode() == QListView::SinglePass && model->rowCount() > batchedLayoutRows)
            view->setLayoutMode(QListView::Batched);
    });
    QObject::connect(model, &QAbstractItemModel::modelReset, view,
                     [view] { view->setLayoutMode(QListView::SinglePass); });
}

} // namespace toolkit
