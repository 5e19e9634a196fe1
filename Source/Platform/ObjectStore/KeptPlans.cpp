/*
 * Holds at most kMaxPlans planned requests in insertion order and finds them by comparing every
 * field of the key. Lookup is a linear scan, and when the list is full the oldest entry goes
 * regardless of use.
 */
#include "Platform/ObjectStore/KeptPlans.h"

#include <algorithm>

namespace {

bool samePlan(const KeptPlans::Key &a, const KeptPlans::Key &b)
{
    return a.request.predicate == b.request.predicate && a.unchanged == b.unchanged && a.store == b.store
        && a.request.includesSubentities == b.request.includesSubentities
        && a.request.entityName == b.request.entityName && a.groupKey == b.groupKey
        && a.operatorKeyPath == b.operatorKeyPath;
}

} // namespace

std::optional<std::shared_ptr<const KeptPlan>> KeptPlans::find(const Key &key) const
{
    const auto found
        = std::find_if(m_plans.cbegin(), m_plans.cend(), [&](const auto &kept) { return samePlan(kept.first, key); });
    return found == m_plans.cend() ? std::nullopt : std::optional(found->second);
}

void KeptPlans::keep(Key key, std::shared_ptr<const KeptPlan> plan)
{
    // Eviction follows insertion, not use: find never moves an entry, so a plan found often still
    // leaves after 16 newer ones are kept.
    if (m_plans.size() == kMaxPlans)
        m_plans.erase(m_plans.begin());
    m_plans.emplace_back(std::move(key), std::move(plan));
}
