#include "toolkit/drop_down_list.h"

#include <QSignalBlocker>

namespace toolkit {

DropDownList::DropDownList(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    connect(this, &QComboBox::activated, this, &DropDownList::click);
}

void DropDownList::addItemAt(const QString& text, int position)
{
    const int selected = currentIndex();
    const QSignalBlocker blocker(this);
    insertItem(position, text);
    // QComboBox selects the first item put into an empty list; keep "nothing selected".
    if (selected < 0)
        setCurrentIndex(-1);
}

void DropDownList::clearItems()
{
    const QSignalBlocker blocker(this);
    clear();
}

void DropDownList::setListIndex(int index)
{
    {
        const QSignalBlocker blocker(this);
        setCurrentIndex(index);
    }
    Q_EMIT click();
}

} // namespace toolkit
