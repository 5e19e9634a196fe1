// The plans of a context's kept sums (QueryExecutor::keptSum), kept per request: planning a request (its
// SQL and the identity of its figures) costs more than reading a kept figure, and a list filtered by the
// items' stock asks the same few requests of every item. Internal to the object store; on the context's
// thread.
#pragma once

#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/KeptSums.h"
#include "Platform/ObjectStore/QueryPlanner.h"

#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class SqliteStore;

// The figures keptSum reads for a request: their definition and the query of shares by group
// ("SELECT group, count, sum ... WHERE ...").
struct KeptPlan
{
    KeptSums::Definition definition;
    QueryPlan plan;
    QString select;
    const AttributeDescription *attribute = nullptr; // the one summed
};

class KeptPlans
{
public:
    // What a plan depends on beside the model: the request's entity and predicate (the very predicate,
    // held while its plan is kept, so that no other takes its address), the group and the sum, the store
    // (whether SQLite takes the SQL), and whether the context had unsaved changes (kept values serve only
    // without).
    struct Key
    {
        FetchRequest request;
        QString groupKey;
        QString operatorKeyPath;
        const SqliteStore *store = nullptr;
        bool unchanged = false;
    };
    // The plan kept for `key`, null where kept figures cannot serve the request; nullopt when none is kept.
    std::optional<std::shared_ptr<const KeptPlan>> find(const Key &key) const;
    void keep(Key key, std::shared_ptr<const KeptPlan> plan);

private:
    // Requests asked at once are few (an item's stock and sales); the oldest plan goes first.
    static constexpr std::size_t kMaxPlans = 16;
    std::vector<std::pair<Key, std::shared_ptr<const KeptPlan>>> m_plans;
};
