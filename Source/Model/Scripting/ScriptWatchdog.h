// Stops a runaway script: armed with a time limit before a script runs and disarmed after it, it calls
// its interrupt function from a thread of its own when the limit passes first. The interrupt function
// must be safe to call from that thread (QJSEngine::setInterrupted is). Arm and disarm from one thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class ScriptWatchdog
{
public:
    using Interrupt = std::function<void()>;

    explicit ScriptWatchdog(Interrupt interrupt);
    ~ScriptWatchdog();
    ScriptWatchdog(const ScriptWatchdog &) = delete;
    ScriptWatchdog &operator=(const ScriptWatchdog &) = delete;

    void arm(std::chrono::milliseconds limit);
    // True when the limit passed (and the interrupt was called) while armed. After it returns the
    // interrupt is not called again until the next arm.
    bool disarm();

private:
    void run();

    Interrupt m_interrupt;
    std::mutex m_mutex;
    std::condition_variable m_condition;
    std::thread m_thread;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_armed = false;
    bool m_fired = false;
    bool m_stopping = false;
};
