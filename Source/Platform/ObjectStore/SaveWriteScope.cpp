#include "Platform/ObjectStore/SaveWriteScope.h"

#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <thread>
#include <utility>

namespace {

thread_local SaveWriteScope *innermost = nullptr;

} // namespace

SaveWriteScope::SaveWriteScope(const ManagedObjectContext &context, Runner run, std::function<void()> turn)
    : m_context(context)
    , m_run(std::move(run))
    , m_turn(std::move(turn))
    , m_outer(innermost)
{
    innermost = this;
}

SaveWriteScope::~SaveWriteScope()
{
    await();
    if (!m_held.empty())
        runHeldWith({});
    innermost = m_outer;
}

void SaveWriteScope::await()
{
    if (!m_behind.joinable())
        return;
    std::thread behind = std::move(m_behind);
    m_run([&behind] { behind.join(); });
}

SaveWriteScope *SaveWriteScope::writerOf(const ManagedObjectContext &context)
{
    for (SaveWriteScope *scope = innermost; scope; scope = scope->m_outer) {
        if (&scope->m_context == &context && scope->m_run)
            return scope;
    }
    return nullptr;
}

void SaveWriteScope::runHeldWith(const std::function<void()> &write)
{
    // Held on while a write behind is not settled: its didSave may name the objects the work destroys.
    const std::vector<std::function<void()>> held = m_unsettled && write ? std::vector<std::function<void()>>()
                                                                         : std::exchange(m_held, {});
    const auto runHeld = [&held] {
        for (const std::function<void()> &work : held)
            work();
    };
    if (held.empty() || !write) {
        m_run(write ? write : std::function<void()>(runHeld));
        return;
    }
    // Beside the write, on a thread of their own: the held work touches nothing the write reads, and the
    // caller waits for the longer of the two rather than for both (freeing an import's page of objects
    // took seconds of an import under load, the writes several times that).
    m_run([&runHeld, &write] {
        const std::jthread beside(runHeld);
        write();
    });
}

void SaveWriteScope::write(const ManagedObjectContext &context, const std::function<void()> &write)
{
    if (SaveWriteScope *scope = writerOf(context)) {
        scope->await();
        scope->runHeldWith(write);
    } else {
        write();
    }
}

bool SaveWriteScope::writesBehind(const ManagedObjectContext &context, qsizetype objects)
{
    const SaveWriteScope *scope = writerOf(context);
    return scope && scope->m_writesBehindFrom > 0 && objects >= scope->m_writesBehindFrom;
}

void SaveWriteScope::startBehind(const ManagedObjectContext &context, std::function<void()> write)
{
    SaveWriteScope *scope = writerOf(context);
    if (!scope || scope->m_writesBehindFrom == 0) {
        write();
        return;
    }
    scope->await();
    scope->m_unsettled = true;
    // The work held goes on the same thread, after the write, which the context's thread may be waiting for.
    scope->m_behind = std::thread([write = std::move(write), held = std::exchange(scope->m_held, {})] {
        write();
        for (const std::function<void()> &work : held)
            work();
    });
}

void SaveWriteScope::awaitBehind(const ManagedObjectContext &context)
{
    if (SaveWriteScope *scope = writerOf(context))
        scope->await();
}

void SaveWriteScope::settled(const ManagedObjectContext &context)
{
    if (SaveWriteScope *scope = writerOf(context))
        scope->m_unsettled = false;
}

void SaveWriteScope::setWritesBehind(qsizetype objects)
{
    if (objects == 0)
        await();
    m_writesBehindFrom = objects;
}

void SaveWriteScope::withNextWrite(const ManagedObjectContext &context, std::function<void()> work)
{
    if (SaveWriteScope *scope = writerOf(context))
        scope->m_held.push_back(std::move(work));
    else
        work();
}

std::function<void()> SaveWriteScope::turnOf(const ManagedObjectContext &context)
{
    for (const SaveWriteScope *scope = innermost; scope; scope = scope->m_outer) {
        if (&scope->m_context != &context)
            continue;
        if (!scope->m_turn)
            return {};
        return [&context, turn = scope->m_turn] { context.runTurn(turn); };
    }
    return {};
}
