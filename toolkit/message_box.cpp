#include "toolkit/message_box.h"

#include <QApplication>
#include <QMessageBox>

namespace toolkit {

void messageBox(const QString& text, int type)
{
    QMessageBox box(type == exclamationMessage ? QMessageBox::Warning : QMessageBox::NoIcon,
                    QApplication::applicationName(), text, QMessageBox::Ok, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText); // paths and names are shown as they are, never as markup
    box.exec();
}

} // namespace toolkit
