#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

// A 2 ms timer on the window's thread that keeps the longest time between two of its beats:
// how long the thread stopped taking events. restart() begins the measure anew, counting as
// a beat; longestGapMs() counts the time since the last beat too.
class Heartbeat final
{
public:
    Heartbeat()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { beat(); });
        m_clock.start();
        m_timer.start();
    }

    void restart()
    {
        m_clock.restart();
        m_last = 0;
        m_longest = 0;
    }

    double elapsedMs() const { return double(m_clock.nsecsElapsed()) / 1e6; }
    double longestGapMs() const { return double(std::max(m_longest, m_clock.nsecsElapsed() - m_last)) / 1e6; }

private:
    void beat()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};
