#include "Model/Scripting/ScriptWatchdog.h"

ScriptWatchdog::ScriptWatchdog(Interrupt interrupt)
    : m_interrupt(std::move(interrupt))
{ }

ScriptWatchdog::~ScriptWatchdog()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_condition.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void ScriptWatchdog::arm(std::chrono::milliseconds limit)
{
    {
        std::lock_guard lock(m_mutex);
        m_deadline = std::chrono::steady_clock::now() + limit;
        m_armed = true;
        m_fired = false;
        // The thread is made on first use: most engines never run a script.
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_condition.notify_all();
}

bool ScriptWatchdog::disarm()
{
    std::lock_guard lock(m_mutex);
    m_armed = false;
    return m_fired;
}

void ScriptWatchdog::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (!m_armed) {
            m_condition.wait(lock);
            continue;
        }
        if (m_condition.wait_until(lock, m_deadline) == std::cv_status::timeout && m_armed && !m_fired
            && std::chrono::steady_clock::now() >= m_deadline) {
            // Under the lock, so a disarm that returns has seen whether this happened.
            m_fired = true;
            m_interrupt();
        }
        if (m_fired) {
            // Nothing more to do until the next arm.
            while (m_armed && m_fired && !m_stopping)
                m_condition.wait(lock);
        }
    }
}
