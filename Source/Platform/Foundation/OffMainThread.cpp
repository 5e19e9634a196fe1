/*
 * Runs the work on a new QThread while the main thread turns a local event loop that skips user
 * input, with timers held. It then joins the thread and rethrows any exception the work threw.
 */
#include "Platform/Foundation/OffMainThread.h"

#include "Platform/Foundation/TimerHold.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <exception>
#include <memory>

void OffMainThread::run(const std::function<void()> &work)
{
    const QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread()) {
        work();
        return;
    }
    const TimerHold timers;
    std::exception_ptr thrown;
    const std::unique_ptr<QThread> thread(QThread::create([&work, &thrown] {
        try {
            work();
        } catch (...) {
            thrown = std::current_exception();
        }
    }));
    QEventLoop loop;
    // Queued: a thread that ends before the loop starts still ends the loop once it turns.
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The join comes before returning, so the work and the exception slot that the thread captured
    // by reference outlive it.
    thread->wait();
    if (thrown)
        std::rethrow_exception(thrown);
}
