#include "first_paint.h"

#include <QEvent>
#include <QWidget>

#include <cstdio>

FirstPaintApplication::FirstPaintApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool FirstPaintApplication::notify(QObject* receiver, QEvent* event)
{
    // The window's paint event comes inside the expose or update request that paints
    // the whole window and then flushes it, so the report waits for that to return.
    if (receiver == m_window && event->type() == QEvent::Paint)
        m_painted = true;
    ++m_depth;
    const bool handled = QApplication::notify(receiver, event);
    --m_depth;
    if (m_depth == 0 && m_painted && !m_reported) {
        m_reported = true;
        std::fputs("painted\n", stdout);
        std::fflush(stdout);
        QMetaObject::invokeMethod(this, &QCoreApplication::quit, Qt::QueuedConnection);
    }
    return handled;
}
