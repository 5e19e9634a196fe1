#include "Workbench/Support/ModalWait.h"

#include <QEventLoop>
#include <QTimer>

namespace {

// How often the loop looks at the answer again when no event arrives.
constexpr int kPollMilliseconds = 20;

} // namespace

namespace ModalWait {

void until(const std::function<bool()> &done)
{
    if (done())
        return;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(kPollMilliseconds);
    loop.exec();
}

int runAlert(AlertPresenter &alerts, const Alert &alert, QWidget *window)
{
    int chosen = -1;
    alerts.present(alert, window, [&chosen](int button) { chosen = button; });
    until([&chosen] { return chosen >= 0; });
    return chosen;
}

} // namespace ModalWait
