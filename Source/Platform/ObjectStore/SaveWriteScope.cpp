#include "Platform/ObjectStore/SaveWriteScope.h"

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
    innermost = m_outer;
}

void SaveWriteScope::write(const ManagedObjectContext &context, const std::function<void()> &write)
{
    for (const SaveWriteScope *scope = innermost; scope; scope = scope->m_outer) {
        if (&scope->m_context == &context && scope->m_run) {
            scope->m_run(write);
            return;
        }
    }
    write();
}

std::function<void()> SaveWriteScope::turnOf(const ManagedObjectContext &context)
{
    for (const SaveWriteScope *scope = innermost; scope; scope = scope->m_outer) {
        if (&scope->m_context == &context)
            return scope->m_turn;
    }
    return {};
}
