#pragma once

#include <QApplication>

class QWidget;

// The application of the start-up benchmark's programs. Once the window given to watch()
// has been painted for the first time, and the painting that it is part of has finished
// (its children drawn, the picture handed to the window system), it writes the line
// "painted" on standard output and leaves its event loop: the end of a start-up as the
// user sees it.
class FirstPaintApplication final : public QApplication
{
public:
    FirstPaintApplication(int& argc, char** argv);

    void watch(QWidget* window) { m_window = window; }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    void report();

    QWidget* m_window = nullptr;
    bool m_painted = false;
};
