// How long the main thread went without turning its event loop while a benchmark's work ran: a thread of
// the probe posts a call to the main thread every 5 ms, and each call notes how long it waited. A wait is
// a hold of the main thread (a window could neither redraw nor answer input), whether the work ran on the
// main thread without turning its loop or kept the loop busy. Timers cannot measure it: long work holds
// the main thread's timers (TimerHold). Each hold also tells how long the main thread was on a processor
// within it: on a loaded machine most of a hold can be a wait for a processor, which the work's own
// length does not explain. Made, started and read on the main thread.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <thread>

class MainThreadProbe
{
public:
    static constexpr int kIntervalMs = 5;
    static constexpr qint64 kHoldMs = 100; // a hold the user notices

    MainThreadProbe();
    // Stops the probe (as stop does).
    ~MainThreadProbe();
    MainThreadProbe(const MainThreadProbe &) = delete;
    MainThreadProbe &operator=(const MainThreadProbe &) = delete;

    // Stops posting and delivers the calls still waiting, so that a hold at the very end counts too.
    void stop();

    // The longest wait of a posted call, in milliseconds.
    double longestHoldMs() const { return m_longestNs / 1e6; }
    // Waits over kHoldMs; a long hold counts once, not once per call posted during it.
    int holdsOver100Ms() const { return m_holds; }
    // Of those, the holds in which the main thread itself ran over kHoldMs: the work's, whatever the load.
    int holdsOver100MsOnProcessor() const { return m_holdsOnProcessor; }
    // The longest time the main thread was on a processor within one hold over kHoldMs, in milliseconds.
    double longestHoldOnProcessorMs() const { return m_longestOnProcessorMs; }
    // The longest the main thread itself ran between two turns of its loop, in milliseconds, whether or
    // not the hold reached kHoldMs: the work's own longest stretch, which the machine's load only lengthens.
    double longestStretchOnProcessorMs() const { return m_longestStretchMs; }
    // Stretches in which the main thread ran over kStretchMs between two turns.
    int stretchesOverStretchMs() const { return m_stretches; }
    static constexpr double kStretchMs = 20;
    // What the work was doing, asked on the main thread as each hold over kHoldMs ends (the work's
    // progress, say), so that a benchmark can tell where its holds are.
    void setDescriber(std::function<QString()> describe) { m_describe = std::move(describe); }
    // Each hold over kHoldMs: its length, the main thread's processor time within it and what the
    // describer said as it ended.
    const QStringList &holdsDescribed() const { return m_described; }
    // Whether each stretch over kStretchMs is described too (after the holds, as it ends): the work's own
    // long stretches, found in a profile by the describer's words whatever the load made of them.
    void setDescribesStretches(bool describe) { m_describesStretches = describe; }
    // "ended at <s> s" with CLOCK_MONOTONIC, the clock of `perf record`: a describer's words that find a
    // hold in a profile taken meanwhile.
    static QString endedNow();
    // Each hold over kHoldMs on stderr, a line each, after `what`; then each stretch described.
    void printHolds(const char *what) const;
    // The processor time of the probe's own thread, once stopped: a benchmark that reports the whole
    // process's processor time takes it away (waking every 5 ms for minutes adds up to seconds).
    double threadCpuSeconds() const { return m_threadCpuSeconds; }
    // The processor time of the calling thread so far, in milliseconds: what a step cost the main thread,
    // whatever the machine's load made it wait.
    static double threadCpuMilliseconds();

private:
    void posted(qint64 postedAtNs);

    QObject m_receiver;
    std::atomic<bool> m_running { true };
    std::thread m_thread;
    qint64 m_longestNs = 0;
    qint64 m_lastHoldEndNs = 0;
    qint64 m_lastCallNs = 0; // when the last call ran
    int m_holds = 0;
    int m_holdsOnProcessor = 0;
    double m_longestOnProcessorMs = 0;
    double m_longestStretchMs = 0;
    int m_stretches = 0;
    double m_processorMsAtLastCall = 0; // the main thread's processor time when the last call ran
    double m_threadCpuSeconds = 0; // written by the probe's thread before it ends
    std::function<QString()> m_describe;
    QStringList m_described;
    bool m_describesStretches = false;
    QStringList m_stretchesDescribed;
};
