#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

// Lets the user interface handle its pending events from inside a long loop, at most every few tens of
// milliseconds: the windows stay live at a fraction of the cost of yielding on every row.
class UiYield
{
public:
    explicit UiYield(int intervalMs = 30) : m_intervalMs(intervalMs) { m_clock.start(); }
    void operator()()
    {
        if (m_clock.elapsed() < m_intervalMs)
            return;
        QCoreApplication::processEvents();
        m_clock.restart();
    }

private:
    QElapsedTimer m_clock;
    int m_intervalMs;
};
