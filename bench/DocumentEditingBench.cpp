// Editing a long document the way the lines pane does, with the context's undo manager recording:
// changing one line's quantity in a document of 1,000 lines and reading its gross again (the totals a
// user sees update as they type; goal: within one frame, 16 ms), inserting a line at the top of it (the
// lines below renumbered as one change), filling an empty document with 2,000 lines one by one, and
// duplicating every line of a long document at once: the cost per line must not grow with the count (the
// fitted complexity is reported; LineInsertionBench does the same for a posted document's lines).
#include "BenchDatabase.h"

#include "Model/Controllers/INEntryLineItemController.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOLineItem.h"
#include "Platform/Undo/UndoManager.h"
#include "Workbench/Documents/INEntryLineItemsEditor.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kTaxGroups = 3;

// A document of `lines` item lines over three taxed item groups, with a subtotal every 25 lines and an
// additional cost at the end; the context records undo from here on, grouped per command.
struct Document
{
    BenchDatabase db;
    UndoManager undo;
    MOEntry *entry = nullptr;

    explicit Document(int lines)
    {
        MOClientGroup *clientGroup = MOClientGroup::insertClientGroupInManagedObjectContext(*db.context);
        auto *client = db.insert<MOClient>();
        client->setClientGroup(clientGroup);
        auto *currency = db.insert<MOCurrency>();
        currency->setRounding(Decimal(1, -2));
        const QList<MOItemGroup *> itemGroups = db.insertTaxedItemGroups(clientGroup, kTaxGroups);
        entry = db.insert<MOEntry>();
        entry->setClient(client);
        entry->setCurrency(currency);
        for (int i = 0; i < lines; ++i) {
            auto *line = db.insert<MOLineItem>();
            const bool subtotal = i % 25 == 24;
            line->setType(i == lines - 1 ? MOLineItem::kAdditionalCost : subtotal ? MOLineItem::kSubtotal : MOLineItem::kItem);
            line->setOrder(i);
            line->setQuantity1(Decimal(1 + i % 5));
            line->setPrice(Decimal(qint64(1999 + 37 * i), -2));
            line->setItemGroup(itemGroups[i % kTaxGroups]);
            entry->addToLineItems(line);
        }
        db.save();
        undo.setGroupsByEvent(false);
        db.context->setUndoManager(&undo);
    }
};

void BM_QuantityChangeUpdatesTotals(benchmark::State &state)
{
    Document document(int(state.range(0)));
    INEntryLineItemsEditor editor(*document.db.context);
    editor.setEntry(document.entry);
    MOLineItem *line = document.entry->orderedLineItems().at(document.entry->lineItems().size() / 2);
    benchmark::DoNotOptimize(document.entry->gross());
    qint64 quantity = 1;
    for (auto _ : state) {
        editor.setLineItemValue(line, QVariant::fromValue(Decimal(++quantity % 97 + 1)), QStringLiteral("quantity1"));
        benchmark::DoNotOptimize(document.entry->gross());
    }
}
BENCHMARK(BM_QuantityChangeUpdatesTotals)->Arg(1000)->Unit(benchmark::kMillisecond);

// The new line goes above all others, so every line is renumbered; undoing it (untimed) keeps the
// document at its size.
void BM_InsertLineAtTop(benchmark::State &state)
{
    Document document(int(state.range(0)));
    for (auto _ : state) {
        document.undo.beginUndoGrouping();
        INEntryLineItemController(*document.db.context)
            .insertDefaultLineItemWithType(MOLineItem::kItem, 0, document.entry);
        document.db.context->processPendingChanges();
        document.undo.endUndoGrouping();
        state.PauseTiming();
        document.undo.undo();
        state.ResumeTiming();
    }
    state.counters["lines"] = double(document.entry->lineItems().size());
}
BENCHMARK(BM_InsertLineAtTop)->Arg(1000)->Unit(benchmark::kMillisecond);

// 2,000 lines appended one by one as the pane's insert command does, each its own undo step.
void BM_Fill2000Lines(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Document document(0);
        INEntryLineItemsEditor editor(*document.db.context);
        editor.setEntry(document.entry);
        state.ResumeTiming();
        for (int i = 0; i < 2000; ++i)
            editor.insertLineItemOfType(MOLineItem::kItem, {});
    }
}
BENCHMARK(BM_Fill2000Lines)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every line of a long document selected and duplicated in the lines pane: one undo step (undone untimed).
void BM_DuplicateAllLines(benchmark::State &state)
{
    const int count = int(state.range(0));
    Document document(count);
    INEntryLineItemsEditor editor(*document.db.context);
    editor.setEntry(document.entry);
    QList<qsizetype> rows;
    for (qsizetype row = 0; row < count - 1; ++row) // the additional cost at the end is not duplicated
        rows.append(row);
    for (auto _ : state) {
        const QList<MOLineItem *> copies = editor.duplicateLineItems(rows);
        state.PauseTiming();
        if (copies.size() != rows.size())
            state.SkipWithError("not every line was duplicated");
        document.undo.undo();
        state.ResumeTiming();
    }
    state.SetComplexityN(count);
}
BENCHMARK(BM_DuplicateAllLines)->RangeMultiplier(4)->Range(1000, 16000)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace
