// Putting the lines of a posted document into it, as the JSON API does: the lines made, joined to the
// document together, then given their values with the subtotal lines refreshed once at the end, and its
// gross read once (the answer shows it), at 1,000 to 16,000 lines. Beside it the way the API did it
// before: each line joined as it was made, which read and renumbered the whole document per line, and
// each value given refreshing the subtotal lines, another pass over all lines per value. Goal: linear, the cost per line independent of the
// count (the fitted complexity is reported; one by one it is quadratic).
#include "BenchDatabase.h"

#include "Model/Controllers/INEntryLineItemController.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/SubtotalRefreshHold.h"

#include <benchmark/benchmark.h>

#include <limits>
#include <optional>

namespace {

void postLines(benchmark::State &state, bool together)
{
    const int count = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        BenchDatabase db;
        MOClientGroup *clientGroup = MOClientGroup::insertClientGroupInManagedObjectContext(*db.context);
        auto *client = db.insert<MOClient>();
        client->setClientGroup(clientGroup);
        auto *currency = db.insert<MOCurrency>();
        currency->setRounding(Decimal(1, -2));
        const QList<MOItemGroup *> itemGroups = db.insertTaxedItemGroups(clientGroup, 3);
        auto *entry = db.insert<MOEntry>();
        entry->setClient(client);
        entry->setCurrency(currency);
        db.save();
        state.ResumeTiming();

        std::optional<SubtotalRefreshHold> subtotals;
        if (together)
            subtotals.emplace(entry);
        INEntryLineItemController controller(*db.context);
        QList<MOLineItem *> lines;
        lines.reserve(count);
        for (int i = 0; i < count; ++i) {
            lines.append(controller.newDefaultLineItemWithType(MOLineItem::kItem));
            if (!together)
                controller.insertLineItem(lines.constLast(), std::numeric_limits<qsizetype>::max(), entry);
        }
        if (together)
            controller.insertLineItems(lines, std::numeric_limits<qsizetype>::max(), entry);
        for (int i = 0; i < count; ++i) {
            MOLineItem *line = lines.at(i);
            line->setTitle(QStringLiteral("Line %1").arg(i));
            line->setQuantity1(Decimal(1 + i % 5));
            line->setPrice(Decimal(qint64(1999 + 37 * i), -2));
            line->setItemGroup(itemGroups[i % itemGroups.size()]);
        }
        subtotals.reset();
        benchmark::DoNotOptimize(entry->gross());

        state.PauseTiming();
        if (entry->lineItems().size() != count || entry->orderedLineItems().constLast()->order() != count - 1)
            state.SkipWithError("the lines did not all join the document in order");
        state.ResumeTiming();
    }
    state.SetComplexityN(count);
}

void BM_PostLines_Together(benchmark::State &state)
{
    postLines(state, true);
}
BENCHMARK(BM_PostLines_Together)->RangeMultiplier(4)->Range(1000, 16000)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_PostLines_OneByOne(benchmark::State &state)
{
    postLines(state, false);
}
BENCHMARK(BM_PostLines_OneByOne)->RangeMultiplier(2)->Range(1000, 4000)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oAuto);

} // namespace
