// Calls that run after a delay on the main loop (zero: on its next pass), each under a key that a later
// call replaces and that can be cancelled: "select this object once the list has rearranged", "sync ten
// seconds after a save". A child of the object whose work the calls are; its destruction cancels them.
// Main thread only.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

class QTimer;

class DelayedCalls : public QObject
{
    Q_OBJECT

public:
    explicit DelayedCalls(QObject *parent = nullptr);
    ~DelayedCalls() override;

    // Runs `call` after `milliseconds`, cancelling a call still pending under the same key.
    void schedule(const QString &key, int milliseconds, std::function<void()> call);
    void cancel(const QString &key);
    void cancelAll();
    bool isPending(const QString &key) const { return m_timers.contains(key); }

private:
    QHash<QString, QTimer *> m_timers;
};
