// The second process of EventSocketListening.AtTheDescriptorLimit_*: a listener whose process has used up
// every descriptor. Listens on loopback and writes "PORT <n>" to its output, uses up its descriptors,
// and once it reads a line gives two back and writes "ACCEPTED" or "NOT ACCEPTED", whichever happened to
// the connection the test made meanwhile. Built without UBSan's vptr check (Tests/CMakeLists.txt): that
// check probes memory through a pipe of its own, which a process without descriptors cannot make, and
// so reports any type it meets for the first time there as invalid.
#include "HTTP/Socket/EventSocket.h"
#include "HTTP/Socket/EventSocketDelegate.h"

#include <QDir>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

class Acceptor : public EventSocketDelegate
{
public:
    void socketDidAcceptNewSocket(EventSocket &, std::shared_ptr<EventSocket> socket) override
    {
        std::lock_guard lock(m_mutex);
        m_accepted = std::move(socket);
        m_changed.notify_all();
    }

    std::shared_ptr<EventSocket> waitForAccepted()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_accepted != nullptr; });
        return m_accepted;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::shared_ptr<EventSocket> m_accepted;
};

// Plain writes: the streams of the standard library would open nothing, but meet their types first here.
void say(const std::string &line)
{
    const std::string text = line + '\n';
    (void)::write(STDOUT_FILENO, text.data(), text.size());
}

} // namespace

int main()
{
    auto acceptor = std::make_shared<Acceptor>();
    auto listener = EventSocket::create(acceptor, DispatchQueue::createSerial("descriptor-limit.delegate"));
    Error error;
    if (!listener->acceptOnInterface(QStringLiteral("localhost"), 0, &error)) {
        say("LISTEN FAILED " + error.toString().toStdString());
        return 1;
    }

    rlimit limit {};
    getrlimit(RLIMIT_NOFILE, &limit);
    // A few above the highest in use, so that using them up is quick.
    int highest = 0;
    const QStringList open = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &fd : open)
        highest = std::max(highest, fd.toInt());
    rlimit low = limit;
    low.rlim_cur = rlim_t(highest + 16);
    setrlimit(RLIMIT_NOFILE, &low);
    std::vector<int> fillers;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        fillers.push_back(fd);
    if (errno != EMFILE || fillers.empty()) {
        say("DESCRIPTORS NOT USED UP");
        return 1;
    }
    say("PORT " + std::to_string(listener->localPort()));

    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) == 1 && byte != '\n') { }
    for (int freed = 0; freed < 2; ++freed) {
        ::close(fillers.back());
        fillers.pop_back();
    }
    const std::shared_ptr<EventSocket> accepted = acceptor->waitForAccepted();
    for (const int fd : fillers)
        ::close(fd);
    setrlimit(RLIMIT_NOFILE, &limit);

    say(accepted ? "ACCEPTED" : "NOT ACCEPTED");
    if (accepted)
        accepted->disconnect();
    listener->disconnect();
    return 0;
}
