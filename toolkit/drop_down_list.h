#pragma once

#include <QComboBox>

namespace toolkit {

// A drop-down list that the user picks from and cannot type in, with the list events
// the forms are written against: click() is raised when the user picks an item and when
// the program sets the selection index, in the latter case before setListIndex returns;
// adding items and clearing raise nothing and never select anything by themselves.
class DropDownList : public QComboBox
{
    Q_OBJECT

public:
    explicit DropDownList(QWidget* parent = nullptr);

    // Adds an item at a 0-based position; the selection stays as it was.
    void addItemAt(const QString& text, int position);

    // Removes every item; afterwards nothing is selected.
    void clearItems();

    // The 0-based position of the selected item, -1 when nothing is selected.
    int listIndex() const { return currentIndex(); }

    // Selects the item at `index` and raises click() at once.
    void setListIndex(int index);

Q_SIGNALS:
    void click();
};

} // namespace toolkit
