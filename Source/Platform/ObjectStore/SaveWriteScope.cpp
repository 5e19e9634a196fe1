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
    if (!m_held.empty())
        runHeldWith({});
    innermost = m_outer;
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
    const std::vector<std::function<void()>> held = std::exchange(m_held, {});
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
    if (SaveWriteScope *scope = writerOf(context))
        scope->runHeldWith(write);
    else
        write();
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
