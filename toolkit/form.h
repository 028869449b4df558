#pragma once

#include <QDialog>
#include <QMainWindow>
#include <QPoint>

class QPushButton;

namespace toolkit {

// Window positions and control rectangles come in twips, 15 to a pixel.
constexpr int twipsPerPixel = 15;
constexpr QPoint twipsToPixels(int left, int top)
{
    return QPoint(left / twipsPerPixel, top / twipsPerPixel);
}

// Fixes a form's frame as laid out: the window's top-left corner at `position` on the
// screen, the client area at the size of its layout and not resizable, a title bar with
// the system menu's Close button, and a minimise button only when asked for.
void setUpFixedFrame(QWidget* form, QPoint position, bool minimizeButton);

// The program's main form (Form1, MainForm) and the modal forms (Dialog) take the colours
// their layout gives them as their class's own palette: the first form of a class
// registers them application-wide under the class's name and every form of it inherits that
// one palette, children included. Qt's styles cache what they draw under the palette's
// cache key, and a palette set on each new form would give every showing new keys and
// the pixmap cache new entries, never to be used again; a shared one keeps it flat. A form
// given colours that differ from its class's keeps them as its own.

// The program's main form: a window with a menu bar whose Enter key presses the focused
// command button, or else the default button, wherever the focus is (a closed
// drop-down list included). No button answers Escape.
class MainForm : public QMainWindow
{
    Q_OBJECT

public:
    using QMainWindow::QMainWindow;

    void setDefaultButton(QPushButton* button) { m_defaultButton = button; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPushButton* m_defaultButton = nullptr;
};

// A modal form. Enter presses the focused command button, or else the default one;
// Escape does nothing, since no form has a cancel button; the title bar's Close only
// closes the form.
//
// While busy (from beginBusy() to endBusy(), while a handler's work runs on another
// thread) the form keeps painting and moving but takes no input: it shows the wait cursor,
// the mouse, keyboard and input method events meant for it and its controls are dropped
// (focus and selection stay as they are), and the title bar's Close is put off until
// endBusy(), which then closes the form unless it has closed by then.
class Dialog : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(bool busy READ isBusy)

public:
    explicit Dialog(QWidget* parent = nullptr);
    ~Dialog() override;
    Q_DISABLE_COPY_MOVE(Dialog)

    bool isBusy() const { return m_busy; }
    void beginBusy();
    void endBusy();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_busy = false;
    bool m_closeAsked = false;
};

// Shows a new form of type `Form` modally over `parent` and returns once it has been
// closed; the form is destroyed then, so every showing starts from its layout.
template <typename Form>
void showModal(QWidget* parent)
{
    Form form(parent);
    form.exec();
}

// Ends the program: the event loop stops and every window closes, without a question.
void endProgram();

} // namespace toolkit
