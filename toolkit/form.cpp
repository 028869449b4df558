#include "toolkit/form.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>

namespace toolkit {

void setUpFixedFrame(QWidget* form, QPoint position, bool minimizeButton)
{
    Qt::WindowFlags flags = (form->windowFlags() & Qt::WindowType_Mask) | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (minimizeButton)
        flags |= Qt::WindowMinimizeButtonHint;
    form->setWindowFlags(flags);
    if (QLayout* layout = form->layout())
        layout->setSizeConstraint(QLayout::SetFixedSize); // a main window: menu bar plus client area
    else
        form->setFixedSize(form->size());
    form->move(position);
}

void MainForm::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && m_defaultButton != nullptr) {
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        (focused != nullptr ? focused : m_defaultButton)->click();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void Dialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void endProgram()
{
    QCoreApplication::exit(0);
}

} // namespace toolkit
