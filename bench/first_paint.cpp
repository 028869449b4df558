#include "first_paint.h"

#include <QEvent>
#include <QWidget>

#include <cstdio>

FirstPaintApplication::FirstPaintApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool FirstPaintApplication::notify(QObject* receiver, QEvent* event)
{
    // The window's own paint event comes first, then its children's, then the flush, all
    // in one go; a queued report runs only once that has finished.
    if (!m_painted && receiver == m_window && event->type() == QEvent::Paint) {
        m_painted = true;
        QMetaObject::invokeMethod(this, &FirstPaintApplication::report, Qt::QueuedConnection);
    }
    return QApplication::notify(receiver, event);
}

void FirstPaintApplication::report()
{
    std::fputs("painted\n", stdout);
    std::fflush(stdout);
    quit();
}
