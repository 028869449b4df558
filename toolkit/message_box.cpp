#include "toolkit/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace toolkit {
namespace {

// A message box in the forms' grey that opens centred on the window it belongs to. It
// places itself rather than leave that to a window manager, which may be missing.
class FormMessageBox final : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event); // gives the box its final size
        const QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
        const QScreen* shownOn = owner != nullptr ? owner->screen() : screen();
        const QRect ownerFrame = owner != nullptr ? owner->frameGeometry() : shownOn->availableGeometry();
        QRect frame = frameGeometry();
        frame.moveCenter(ownerFrame.center());
        // Keep the title bar on the screen.
        const QRect screenArea = shownOn->availableGeometry();
        frame.moveLeft(std::clamp(frame.left(), screenArea.left(),
                                  std::max(screenArea.left(), screenArea.right() - frame.width() + 1)));
        frame.moveTop(std::clamp(frame.top(), screenArea.top(),
                                 std::max(screenArea.top(), screenArea.bottom() - frame.height() + 1)));
        move(frame.topLeft());
    }
};

QPalette formPalette(QPalette palette)
{
    const QColor grey(192, 192, 192);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, grey);
        palette.setColor(group, QPalette::Button, grey);
    }
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, Qt::black);
        palette.setColor(group, QPalette::ButtonText, Qt::black);
    }
    return palette;
}

} // namespace

void messageBox(const QString& text, int type)
{
    FormMessageBox box(type == exclamationMessage ? QMessageBox::Warning : QMessageBox::NoIcon,
                       QApplication::applicationName(), text, QMessageBox::Ok, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText); // paths and names are shown as they are, never as markup
    box.setPalette(formPalette(box.palette()));
    box.button(QMessageBox::Ok)->setIcon(QIcon());
    box.exec();
}

} // namespace toolkit
