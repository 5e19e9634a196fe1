// Predicate evaluation speed: a compound predicate with a key path through a to-one relationship over
// 100,000 plain objects, reported as objects per second.
#include "Platform/Foundation/Decimal.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/Predicates/Predicate.h"
#include "Platform/Predicates/SortDescriptor.h"

#include <QHash>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kObjectCount = 100000;

// A plain object with a hash of values, as a proxy or an object with a handful of attributes answers.
class PlainObject : public KeyValueCoding
{
public:
    // A key never set goes to valueForUndefinedKey, whatever the base class does there.
    QVariant valueForKey(const QString &key) const override
    {
        const auto found = m_values.constFind(key);
        return found == m_values.cend() ? valueForUndefinedKey(key) : found.value();
    }
    void set(const QString &key, const QVariant &value) { m_values.insert(key, value); }

private:
    QHash<QString, QVariant> m_values;
};

struct Objects
{
    // Holds every object, so the pointers wrapped in entries and in each entry's client value stay
    // valid for the process.
    std::vector<std::unique_ptr<PlainObject>> owned;
    QVariantList entries;

    Objects()
    {
        // Four of the eight names start with a or A in mixed case, so only the case-insensitive
        // BEGINSWITH matches all four; entry i gets client i % 8.
        static const char *const names[] = { "Ann", "anton", "Bea", "Carl", "Alma", "Dora", "Emil", "arno" };
        std::vector<PlainObject *> clients;
        for (const char *name : names) {
            auto client = std::make_unique<PlainObject>();
            client->set(QStringLiteral("name"), QString::fromLatin1(name));
            clients.push_back(client.get());
            owned.push_back(std::move(client));
        }
        entries.reserve(kObjectCount);
        for (int i = 0; i < kObjectCount; ++i) {
            auto entry = std::make_unique<PlainObject>();
            entry->set(QStringLiteral("nr"), QString::number(i));
            entry->set(QStringLiteral("gross"),
                       QVariant::fromValue(Decimal(qint64(i % 250), 0) + Decimal(qint64(99), -2)));
            // Every third entry, starting with entry 0, is not sent.
            entry->set(QStringLiteral("isSent"), i % 3 != 0);
            entry->set(QStringLiteral("client"), KeyValue::fromObject(clients[size_t(i) % clients.size()]));
            entries.append(KeyValue::fromObject(entry.get()));
            owned.push_back(std::move(entry));
        }
    }
};

const Objects &objects()
{
    // Built once on first use, outside any timed loop, and shared by all benchmarks here.
    static const Objects instance;
    return instance;
}

void BM_EvaluateCompoundWithToOneKeyPath(benchmark::State &state)
{
    const QVariantList &entries = objects().entries;
    // Parsed once before the loop, so only evaluation is timed.
    const PredicatePtr predicate
        = Predicate::parse(QStringLiteral("client.name BEGINSWITH[c] 'a' AND gross > 100 AND isSent == YES"));
    qint64 matches = 0;
    for (auto _ : state) {
        matches = 0;
        for (const QVariant &entry : entries)
            matches += predicate->evaluate(entry) ? 1 : 0;
        benchmark::DoNotOptimize(matches);
    }
    // An iteration-invariant rate multiplies the count by the iterations and divides by the time,
    // giving objects evaluated per second.
    state.counters["objects/s"]
        = benchmark::Counter(double(entries.size()), benchmark::Counter::kIsIterationInvariantRate);
    // The match count of the last pass, so a change in the predicate's meaning shows in the
    // output.
    state.counters["matches"] = double(matches);
}
BENCHMARK(BM_EvaluateCompoundWithToOneKeyPath)->Unit(benchmark::kMillisecond);

void BM_SortByToOneKeyPathThenNumber(benchmark::State &state)
{
    // Client name ascending ignoring case, then nr descending by natural order, so "10" sorts as
    // ten, not between "1" and "2".
    const QList<SortDescriptor> descriptors {
        SortDescriptor(QStringLiteral("client.name"), true, SortDescriptor::Comparison::CaseInsensitive),
        SortDescriptor(QStringLiteral("nr"), false, SortDescriptor::Comparison::Natural)
    };
    for (auto _ : state) {
        // The copy is made inside the timing, so each sort starts from the unsorted order.
        QVariantList sorted = objects().entries;
        SortDescriptor::sort(sorted, descriptors);
        benchmark::DoNotOptimize(sorted.constData());
    }
    state.counters["objects/s"]
        = benchmark::Counter(double(kObjectCount), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SortByToOneKeyPathThenNumber)->Unit(benchmark::kMillisecond);

void BM_Parse(benchmark::State &state)
{
    // The %@ placeholder is filled from the argument list, here "a".
    const QString format
        = QStringLiteral("entryDate BETWEEN FUNCTION(now(), 'rangeForCurrentMonth') AND "
                         "(client.name BEGINSWITH[c] %@ OR ANY lineItems.quantity > 5) AND gross > 100.50");
    for (auto _ : state)
        benchmark::DoNotOptimize(Predicate::parse(format, { QStringLiteral("a") }));
}
BENCHMARK(BM_Parse);

} // namespace
