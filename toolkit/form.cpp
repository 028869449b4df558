#include "toolkit/form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>
#include <QWindow>

#include <utility>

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

// The events by which a user acts on a window.
bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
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

Dialog::Dialog(QWidget* parent) : QDialog(parent) {}

Dialog::~Dialog()
{
    // Gone before its work has come back: that work's result finds no form to go to.
    if (m_busy)
        qApp->removeEventFilter(this);
}

void Dialog::beginBusy()
{
    if (m_busy)
        return;
    m_busy = true;
    // Input goes to the controls, not the form, so it is caught on its way there.
    qApp->installEventFilter(this);
    // On the form alone, not the whole program: a message box shown meanwhile has the
    // usual arrow.
    setCursor(Qt::WaitCursor);
}

void Dialog::endBusy()
{
    if (!m_busy)
        return;
    m_busy = false;
    qApp->removeEventFilter(this);
    unsetCursor();
    if (std::exchange(m_closeAsked, false) && isVisible())
        close();
}

void Dialog::closeEvent(QCloseEvent* event)
{
    if (m_busy) {
        m_closeAsked = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

bool Dialog::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_busy || !isInput(event->type()))
        return QDialog::eventFilter(watched, event);
    // Caught at the form's window, before a click moves the focus, and at its controls,
    // for input sent to them directly.
    if (watched->isWindowType())
        return watched == windowHandle();
    return watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this;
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
