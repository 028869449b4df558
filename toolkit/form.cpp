#include "toolkit/form.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>

namespace toolkit {
namespace {

// Makes the palette just set on `form` its class's palette (see MainForm), the first time
// one is set on a form of that class, and lets the form inherit it instead of keeping a copy.
void shareClassPalette(QWidget* form, QEvent* event)
{
    if (event->type() != QEvent::PaletteChange || !form->testAttribute(Qt::WA_SetPalette))
        return;
    const QPalette given = form->palette();
    if (QApplication::palette(form).isCopyOf(QApplication::palette())) {
        // With a resolve mask of 0 every form of the class and every child of one inherits
        // this very palette, cache key and all.
        QPalette shared = given;
        shared.setResolveMask(0);
        QApplication::setPalette(shared, form->metaObject()->className());
    }
    if (QApplication::palette(form) == given)
        form->setPalette(QPalette()); // sends a second PaletteChange, without WA_SetPalette
}

} // namespace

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

void MainForm::changeEvent(QEvent* event)
{
    shareClassPalette(this, event);
    QMainWindow::changeEvent(event);
}

void Dialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void Dialog::changeEvent(QEvent* event)
{
    shareClassPalette(this, event);
    QDialog::changeEvent(event);
}

void endProgram()
{
    QCoreApplication::exit(0);
}

} // namespace toolkit
