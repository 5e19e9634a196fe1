/*
 * Imports CSV rows as line items of one entry. importFromCSV checks that the entry may be changed
 * and starts a CSVImportFlow built with makeImportWindow. When that sheet ends with Import,
 * importRecords checks the lock again, takes the records and runs importWithCSVRows under a
 * progress sheet. importWithCSVRows feeds each row to importWithCSVRow through
 * CSVRecordImport::run, so all lines of one import form one undo step, taken back on a stop or a
 * failure. The entry is held in m_entry and read back through entry(), which answers null once the
 * entry is deleted.
 */
#include "Workbench/Import/INLineItemCSVImportController.h"

#include "Additions/ContextAdditions.h"
#include "Interchange/CSV/CSVFieldInfo.h"
#include "Model/Controllers/INEntryLineItemController.h"
#include "Model/Controllers/INItemController.h"
#include "Model/Entities/MOCategory.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOItemGroup.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOUnit.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ViewsAndControls/Sheets/AlertPresenter.h"
#include "ViewsAndControls/Sheets/InterfaceServices.h"
#include "Workbench/Documents/INEntryLock.h"
#include "Workbench/Import/VQCSVImportWindowController.h"
#include "Workbench/Workbench/INWorkbench.h"

namespace {

// The keys a record names related objects by; they are not key paths of the line.
const QString kItemNr = QStringLiteral("itemNr");
// importWithCSVRow handles these keys itself and removes them from the values before applyValues,
// since they name objects and not properties of the line.
const QString kItemGroupNameField = QStringLiteral("itemGroupName");
// Each display-string column is paired with the setter of the unit slot it fills, so one loop
// handles all three units.
const std::pair<QString, void (MOLineItem::*)(MOUnit *)> kUnits[] = {
    { QStringLiteral("unit1DisplayString"), &MOLineItem::setUnit1 },
    { QStringLiteral("unit2DisplayString"), &MOLineItem::setUnit2 },
    { QStringLiteral("unit3DisplayString"), &MOLineItem::setUnit3 },
};

} // namespace

INLineItemCSVImportController::INLineItemCSVImportController(INWorkbench *workbench, QObject *parent)
    : QObject(parent)
    , m_workbench(workbench)
    , m_flow(new CSVImportFlow(&INLineItemCSVImportController::makeImportWindow,
                               localizedAppString(QStringLiteral("Import Lines from CSV")), this))
{
}

INLineItemCSVImportController::~INLineItemCSVImportController() = default;

MOEntry *INLineItemCSVImportController::entry() const
{
    // A held entry that has since been deleted counts as none, so callers going through entry()
    // stop instead of changing it.
    auto *entry = static_cast<MOEntry *>(m_entry.get());
    return entry && !entry->isDeleted() ? entry : nullptr;
}

void INLineItemCSVImportController::setEntry(MOEntry *entry)
{
    m_entry = ManagedObjectHold(entry);
}

ManagedObjectContext *INLineItemCSVImportController::managedObjectContext() const
{
    MOEntry *document = entry();
    return document ? document->managedObjectContext() : nullptr;
}

std::unique_ptr<VQCSVImportWindowController> INLineItemCSVImportController::makeImportWindow(ManagedObjectContext &context,
                                                                                             const QString &path)
{
    auto window = std::make_unique<VQCSVImportWindowController>();
    window->mapping().loadFieldInfosFromFile(CSVFieldInfo::kLineItemFields);
    window->mapping().loadCSVFromURL(path);
    // After the file, so that they start without a column.
    CSVRecordImport::addCustomFields(window->mapping(), context, QStringLiteral("LineItem"));
    return window;
}

void INLineItemCSVImportController::importFromCSV()
{
    // Without a workbench, its interface services or a live entry, nothing is shown.
    InterfaceServices *interface = m_workbench ? m_workbench->services().interface : nullptr;
    if (!interface || !entry())
        return;
    Error error;
    // A locked entry is refused before any panel shows, so no file is mapped that could not be
    // imported. importRecords checks again.
    if (!INEntryLock::canChange(entry(), &error)) {
        interface->alerts->present(Alert::fromError(error), m_window);
        return;
    }
    QPointer<INLineItemCSVImportController> self(this);
    // The context is fetched through self when needed, so a controller destroyed while the panel
    // showed answers none and the flow stops. The import callback likewise does nothing once the
    // controller is gone.
    m_flow->run(
        m_window, *interface, [self] { return self ? self->managedObjectContext() : nullptr; },
        [self](const std::shared_ptr<VQCSVImportWindowController> &window) {
            if (self)
                self->importRecords(*window);
        });
}

void INLineItemCSVImportController::importRecords(VQCSVImportWindowController &window)
{
    MOEntry *document = entry();
    if (!document || !m_workbench)
        return;
    AlertPresenter &alerts = *m_workbench->services().interface->alerts;
    Error error;
    // The document may have been locked while the sheet showed.
    if (!INEntryLock::canChange(document, &error)) {
        alerts.present(Alert::fromError(error), m_window);
        return;
    }
    const std::optional<QList<QVariantMap>> rows = window.takeRecords(alerts, m_window);
    // A missing or empty result from takeRecords ends the import here without an alert of this
    // method's own.
    if (!rows || rows->isEmpty())
        return;
    QList<CSVCellProblem> problems;
    CSVRecordImport::Outcome outcome;
    {
        CSVRecordImport::ProgressSheet progress(m_window, localizedAppString(QStringLiteral("Importing lines...")),
                                                int(rows->size()));
        outcome = importWithCSVRows(*document, *rows, window.mapping(), progress.progress(), &problems);
    }
    // A stop through Cancel leaves nothing and shows nothing; only a failure is reported.
    if (outcome == CSVRecordImport::Outcome::Failed)
        CSVRecordImport::reportProblems(alerts, problems, m_window);
}

CSVRecordImport::Outcome INLineItemCSVImportController::importWithCSVRows(MOEntry &entry, const QList<QVariantMap> &rows,
                                                                          const CSVImportMapping &mapping,
                                                                          const CSVRecordImport::Progress &progress,
                                                                          QList<CSVCellProblem> *problems,
                                                                          QList<MOLineItem *> *lines)
{
    QList<MOLineItem *> imported;
    const CSVRecordImport::Outcome outcome = CSVRecordImport::run(
        *entry.managedObjectContext(), int(rows.size()),
        [&rows](int index) {
            const QVariantMap &row = rows.at(index);
            for (const QString &key : { QStringLiteral("title"), kItemNr })
                if (const QString text = row.value(key).toString(); !text.isEmpty())
                    return text;
            return QStringLiteral("-");
        },
        [&](int index, QList<CSVCellProblem> *found) {
            // Lines are collected as they are made. After a stop or a failure, run's undo has
            // removed them, so the list is handed out only for Imported.
            MOLineItem *line = importWithCSVRow(entry, rows.at(index), index, mapping, found);
            if (line)
                imported.append(line);
            return line != nullptr;
        },
        progress, problems);
    if (lines)
        *lines = outcome == CSVRecordImport::Outcome::Imported ? imported : QList<MOLineItem *>();
    return outcome;
}

MOLineItem *INLineItemCSVImportController::importWithCSVRow(MOEntry &entry, const QVariantMap &row, int index,
                                                            const CSVImportMapping &mapping,
                                                            QList<CSVCellProblem> *problems)
{
    ManagedObjectContext &context = *entry.managedObjectContext();
    INEntryLineItemController lines(context);
    // New lines go after the lines present when the row starts, so the rows end up in file order.
    const qsizetype end = entry.lineItems().size();
    const QString itemNr = row.value(kItemNr).toString();
    // A line from the catalogue is priced for the document as a dragged item is (its currency, and gross
    // for a document that calculates with tax).
    MOItem *item = itemNr.isEmpty() ? nullptr : ContextAdditions::lastObjectWithValue<MOItem>(context, QStringLiteral("nr"), itemNr);
    const QList<MOLineItem *> fromItem = item ? lines.insertNewLineItemsWithItems({ item }, end, &entry)
                                              : QList<MOLineItem *>();
    // isNew marks a line not taken from the catalogue, which happens when the item number is empty
    // or matches no item, or when the item yields no lines. Only such a line may get a new item
    // made from it below.
    const bool isNew = fromItem.isEmpty();
    MOLineItem *line = isNew ? lines.insertDefaultLineItemWithType(MOLineItem::kItem, end, &entry) : fromItem.first();

    if (const QString group = row.value(kItemGroupNameField).toString(); !group.isEmpty()) {
        MOItemGroup *itemGroup = MOItemGroup::itemGroupForName(group, context);
        // A group name matching no group is a problem of this record and ends it. The line
        // inserted above stays until run's undo takes it back.
        if (!itemGroup) {
            if (problems)
                problems->append(CSVRecordImport::cellProblem(mapping, index, kItemGroupNameField, group,
                                                              QStringLiteral("an item group")));
            return nullptr;
        }
        line->setItemGroup(itemGroup);
    }
    for (const auto &[key, setUnit] : kUnits)
        if (const QString unit = row.value(key).toString(); !unit.isEmpty())
            (line->*setUnit)(MOUnit::unitForDisplayString(unit, context, true));

    // The copy leaves row untouched while the keys for related objects are taken out.
    QVariantMap values = row;
    values.remove(kItemGroupNameField);
    for (const auto &unit : kUnits)
        values.remove(unit.first);
    if (!CSVRecordImport::applyValues(*line, values, index, mapping, problems))
        return nullptr;
    // The line stands in the document already, so the item takes its price as the document means it
    // (net inside a gross price).
    if (isNew && !line->itemNr().isEmpty()) {
        MOItem *made = INItemController(context).createItemFromLineItem(line);
        made->setCategory(destinationCategory(entry));
        made->setCurrency(entry.currency());
        line->setItem(made);
    }
    return line;
}

MOCategory *INLineItemCSVImportController::destinationCategory(MOEntry &entry)
{
    // An entry numbered "A17" files its new items under the category "A17"; an entry without a
    // number uses the localized "Imported".
    const QString title = entry.nr().isEmpty() ? localizedAppString(QStringLiteral("Imported")) : entry.nr();
    return MOCategory::categoryForTitle(title, *entry.managedObjectContext(), true);
}
