#pragma once

#include <QApplication>

class QWidget;

// The application of the start-up benchmark's programs. Once the window given to watch()
// has been painted for the first time, and the event that painted it has been handled to
// the end (the picture handed to the window system), it writes the line "painted" on
// standard output and leaves its event loop: the end of a start-up as the user sees it.
class FirstPaintApplication final : public QApplication
{
public:
    FirstPaintApplication(int& argc, char** argv);

    void watch(QWidget* window) { m_window = window; }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    QWidget* m_window = nullptr;
    int m_depth = 0; // notify() calls under way: the event loop's own is the outermost
    bool m_painted = false;
    bool m_reported = false;
};
