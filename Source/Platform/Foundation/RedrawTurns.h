// The turns of the main thread's event loop that long work holding the thread takes now and then, so
// that its windows keep redrawing: every few frames, not after every step, as each turn also reports
// the changes of the contexts since the last. Only redraws and posted events run: no user input, and
// no timer when the work holds them (TimerHold), so that nobody changes what the work reads or writes.
// Main thread only.
#pragma once

#include <QElapsedTimer>

class RedrawTurns
{
public:
    static constexpr qint64 kIntervalMilliseconds = 40;

    // Work whose stretches between turns must stay shorter (on a busy machine a stretch waits for a
    // processor too) turns more often.
    explicit RedrawTurns(qint64 intervalMilliseconds = kIntervalMilliseconds)
        : m_intervalMilliseconds(intervalMilliseconds)
    { }

    // Turns the event loop when the last turn was at least the interval ago (or there was none yet).
    void turnWhenDue();
    // One turn, now.
    static void turn();

private:
    qint64 m_intervalMilliseconds;
    QElapsedTimer m_sinceTurn;
};
