/*
 * Imports catalogue items from CSV records. importFromCSV hands the file panel and the mapping
 * window to the CSVImportFlow, whose completion calls performCSVImport with that window.
 * performCSVImport takes the records, counts the categories they would add, and asks first when
 * there are kNewCategoriesAsked or more. importRecords then runs the static importItemsWithCSVRows
 * under a progress sheet, and that calls importItemWithCSVRow for each record. Every callback that
 * can outlive the call holds the importer by QPointer, so it does nothing once the importer is
 * gone.
 */
#include "Workbench/Catalog/INCatalogCSVImporter.h"

#include "Additions/ContextAdditions.h"
#include "Interchange/CSV/CSVFieldInfo.h"
#include "Model/Controllers/INClientController.h"
#include "Model/Controllers/INItemController.h"
#include "Model/Entities/MOCategory.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOItemGroup.h"
#include "Model/Entities/MOStock.h"
#include "Model/Entities/MOUnit.h"
#include "Model/Numbering/INNumberRoll.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ViewsAndControls/Sheets/AlertPresenter.h"
#include "ViewsAndControls/Sheets/InterfaceServices.h"
#include "Workbench/Catalog/INWorkbenchCatalogController.h"
#include "Workbench/Import/VQCSVImportWindowController.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QMainWindow>
#include <QSet>

namespace {

// The keys a record names related objects by; they are not key paths of the item.
const QString kNr = QStringLiteral("nr");
const QString kSupplierCompany = QStringLiteral("supplierCompany");
const QString kAdditionalStockQuantity = QStringLiteral("additionalStockQuantity");
const QString kPreferredCategoryTitle = QStringLiteral("preferredCategoryTitle");
const QString kCurrencyCode = QStringLiteral("currencyCode");
const QString kUnitDisplayString = QStringLiteral("unitDisplayString");
const QString kItemGroupName = QStringLiteral("itemGroupName");

// Reuses the last supplier whose company matches exactly. Without one it makes a client flagged
// only as a company supplier and gives it the next number of the number roll.
MOClient *supplierWithCompany(ManagedObjectContext &context, const QString &company)
{
    const QList<MOClient *> found = ContextAdditions::fetchObjectsForEntityName<MOClient>(
        context, QString::fromLatin1(MOClient::kEntityName), QStringLiteral("isSupplier == YES and company == %@"),
        { company });
    if (!found.isEmpty())
        return found.last();
    // The client is made without taking a number; its number is assigned explicitly two steps
    // later, once it is marked as a supplier.
    MOClient *supplier = INClientController(context).createDefaultClient(NumberTearing::None);
    supplier->setIsClient(false);
    supplier->setIsSupplier(true);
    supplier->setIsCompany(true);
    supplier->setCompany(company);
    INNumberRoll::assignNextNumberToEntity(*supplier);
    return supplier;
}

} // namespace

// The pane is the QObject parent, so deleting the pane deletes the importer; the flow is a child
// of the importer.
INCatalogCSVImporter::INCatalogCSVImporter(INWorkbenchCatalogController *contentController)
    : QObject(contentController)
    , m_contentController(contentController)
    , m_flow(new CSVImportFlow(&INCatalogCSVImporter::makeImportWindow,
                               localizedAppString(QStringLiteral("Import Items from CSV")), this))
{
}

INCatalogCSVImporter::~INCatalogCSVImporter() = default;

// The item fields are loaded first, then the custom fields of the "Item" entity, and only then the
// file at `path`. The window is returned without being shown.
std::unique_ptr<VQCSVImportWindowController> INCatalogCSVImporter::makeImportWindow(ManagedObjectContext &context,
                                                                                    const QString &path)
{
    auto window = std::make_unique<VQCSVImportWindowController>();
    window->mapping().loadFieldInfosFromFile(CSVFieldInfo::kItemFields);
    CSVRecordImport::addCustomFields(window->mapping(), context, QStringLiteral("Item"));
    window->mapping().loadCSVFromURL(path);
    return window;
}

// Returns silently when the pane, its workbench, the interface services or the context is missing.
void INCatalogCSVImporter::importFromCSV()
{
    INWorkbench *workbench = m_contentController ? m_contentController->workbench() : nullptr;
    InterfaceServices *interface = workbench ? workbench->services().interface : nullptr;
    if (!interface || !m_contentController->managedObjectContext())
        return;
    // The flow fetches the context through the first lambda each time it needs it. Once the
    // importer or the pane is gone, that lambda yields null rather than a stale context, and the
    // second lambda skips the import.
    QPointer<INCatalogCSVImporter> self(this);
    m_flow->run(
        workbench->window(), *interface,
        [self] { return self && self->m_contentController ? self->m_contentController->managedObjectContext() : nullptr; },
        [self](const std::shared_ptr<VQCSVImportWindowController> &window) {
            if (self)
                self->performCSVImport(window);
        });
}

void INCatalogCSVImporter::performCSVImport(const std::shared_ptr<VQCSVImportWindowController> &window)
{
    if (!m_contentController || !m_contentController->managedObjectContext())
        return;
    INWorkbench *workbench = m_contentController->workbench();
    AlertPresenter &alerts = *workbench->services().interface->alerts;
    const std::optional<QList<QVariantMap>> rows = window->takeRecords(alerts, workbench->window());
    // Null means takeRecords did not deliver records; an empty list has nothing to import. In both
    // cases no question or progress is shown.
    if (!rows || rows->isEmpty())
        return;
    const int newCategories = numberOfNewCategories(*m_contentController->managedObjectContext(), *rows);
    // For example, records naming 5 unknown categories import at once, while 6 raise the question.
    if (newCategories < kNewCategoriesAsked) {
        importRecords(*rows, window->mapping());
        return;
    }
    Alert question;
    question.messageText = localizedAppString(QStringLiteral("New Catalogs!"));
    question.informativeText
        = localizedAppString(QStringLiteral("This import will create %1 new catalogs. Do you want to proceed?")).arg(newCategories);
    question.buttons = { localizedAppString(QStringLiteral("Yes")), localizedAppString(QStringLiteral("No")) };
    // The answer may come after the sheet's window would have gone: the window, whose mapping names the
    // fields of problems, stays until then.
    QPointer<INCatalogCSVImporter> self(this);
    // Button 0 is "Yes"; any other answer drops the import. The records are copied into the
    // closure because `rows` is local to this call.
    alerts.present(question, workbench->window(), [self, records = *rows, window](int button) {
        if (self && button == 0)
            self->importRecords(records, window->mapping());
    });
}

// The shown category comes from the pane's represented object and is null when that object is not
// a category.
void INCatalogCSVImporter::importRecords(const QList<QVariantMap> &rows, const CSVImportMapping &mapping)
{
    ManagedObjectContext *context = m_contentController ? m_contentController->managedObjectContext() : nullptr;
    if (!context)
        return;
    INWorkbench *workbench = m_contentController->workbench();
    auto *shown = dynamic_cast<MOCategory *>(KeyValue::object(m_contentController->representedObject()));
    QList<CSVCellProblem> problems;
    CSVRecordImport::Outcome outcome;
    {
        // The progress sheet lives only inside this block, so it is gone before any problem alert
        // below is presented.
        CSVRecordImport::ProgressSheet progress(workbench->window(), localizedAppString(QStringLiteral("Importing items...")),
                                                int(rows.size()));
        outcome = importItemsWithCSVRows(*context, rows, mapping, shown, progress.progress(), &problems);
    }
    // Problems are presented only for a failed outcome; any other outcome shows nothing further.
    if (outcome == CSVRecordImport::Outcome::Failed)
        CSVRecordImport::reportProblems(*workbench->services().interface->alerts, problems, workbench->window());
}

// Counts distinct non-empty titles that match no existing category title exactly, so case matters.
// For example, records naming "Tools", "Tools", "Paint" and "" against an existing "Paint" give
// {Tools, Paint} minus {Paint}, which is 1.
int INCatalogCSVImporter::numberOfNewCategories(ManagedObjectContext &context, const QList<QVariantMap> &rows)
{
    QSet<QString> named;
    for (const QVariantMap &row : rows) {
        const QString title = row.value(kPreferredCategoryTitle).toString();
        if (!title.isEmpty())
            named.insert(title);
    }
    QSet<QString> existing;
    for (const MOCategory *category :
         ContextAdditions::fetchObjectsForEntityName<MOCategory>(context, QString::fromLatin1(MOCategory::kEntityName)))
        existing.insert(category->title());
    return int(named.subtract(existing).size());
}

// Passes CSVRecordImport::run the record count, a label for each record and a per-record importer.
// Items are collected in record order as each record succeeds.
CSVRecordImport::Outcome INCatalogCSVImporter::importItemsWithCSVRows(ManagedObjectContext &context,
                                                                      const QList<QVariantMap> &rows,
                                                                      const CSVImportMapping &mapping,
                                                                      MOCategory *shownCategory,
                                                                      const CSVRecordImport::Progress &progress,
                                                                      QList<CSVCellProblem> *problems,
                                                                      QList<MOItem *> *items)
{
    QList<MOItem *> imported;
    const CSVRecordImport::Outcome outcome = CSVRecordImport::run(
        context, int(rows.size()),
        [&rows](int index) {
            const QString title = rows.at(index).value(QStringLiteral("title")).toString();
            // The label run uses for a record: its title, or "-" when the title is empty.
            return title.isEmpty() ? QStringLiteral("-") : title;
        },
        [&](int index, QList<CSVCellProblem> *found) {
            MOItem *item = importItemWithCSVRow(context, rows.at(index), index, mapping, shownCategory, found);
            if (item)
                imported.append(item);
            return item != nullptr;
        },
        progress, problems);
    if (items)
        *items = outcome == CSVRecordImport::Outcome::Imported ? imported : QList<MOItem *>();
    return outcome;
}

// A record with a number updates the last item carrying that number. A record whose number matches
// no item gets a new item that takes no number, because "nr" stays in the applied values and sets
// it. A record without a number gets a new item that takes the next number.
MOItem *INCatalogCSVImporter::importItemWithCSVRow(ManagedObjectContext &context, const QVariantMap &row, int index,
                                                   const CSVImportMapping &mapping, MOCategory *shownCategory,
                                                   QList<CSVCellProblem> *problems)
{
    const QString nr = row.value(kNr).toString();
    MOItem *item = nr.isEmpty() ? nullptr : ContextAdditions::lastObjectWithValue<MOItem>(context, kNr, nr);
    if (!item)
        item = INItemController(context).createDefaultItem(nr.isEmpty() ? NumberTearing::TearNext : NumberTearing::None);
    // Records the problem with the cell's raw text and what was expected. It returns null so each
    // check can end the record with `return refuse(...)`.
    const auto refuse = [&](const QString &key, const char *expected) {
        if (problems)
            problems->append(CSVRecordImport::cellProblem(mapping, index, key, row.value(key).toString(),
                                                          QString::fromLatin1(expected)));
        return nullptr;
    };

    MOClient *supplier = nullptr;
    // The supplier is resolved before the stock so the stock entry can name it; a record without a
    // company gives stock with no supplier.
    if (const QString company = row.value(kSupplierCompany).toString(); !company.isEmpty())
        supplier = supplierWithCompany(context, company);
    if (row.contains(kAdditionalStockQuantity)) {
        const Decimal quantity = row.value(kAdditionalStockQuantity).value<Decimal>();
        // Only a positive quantity adds stock. For example, "5" adds one MOStock of 5 for this
        // item, while 0 or a negative value adds nothing.
        if (quantity > Decimal(0)) {
            auto *stock = context.insertNewObject<MOStock>(QString::fromLatin1(MOStock::kEntityName));
            stock->setQuantity(quantity);
            stock->setSupplier(supplier);
            stock->setItem(item);
        }
    }
    if (const QString title = row.value(kPreferredCategoryTitle).toString(); !title.isEmpty())
        item->setCategory(MOCategory::categoryForTitle(title, context, true));
    if (const QString code = row.value(kCurrencyCode).toString(); !code.isEmpty()) {
        MOCurrency *currency = MOCurrency::currencyForCode(code, context, true);
        // A currency code that yields no currency refuses the whole record.
        if (!currency)
            return refuse(kCurrencyCode, "a currency code");
        item->setCurrency(currency);
    }
    if (const QString unit = row.value(kUnitDisplayString).toString(); !unit.isEmpty())
        item->setUnit(MOUnit::unitForDisplayString(unit, context, true));
    if (const QString group = row.value(kItemGroupName).toString(); !group.isEmpty()) {
        MOItemGroup *itemGroup = MOItemGroup::itemGroupForName(group, context);
        // An item group is only looked up, never made, so an unknown name refuses the record.
        if (!itemGroup)
            return refuse(kItemGroupName, "an item group");
        item->setItemGroup(itemGroup);
    }

    // The related-object keys are removed because they are not key paths of the item. "nr" is kept
    // so applyValues writes the number.
    QVariantMap values = row;
    for (const QString &key : { kSupplierCompany, kAdditionalStockQuantity, kPreferredCategoryTitle, kCurrencyCode,
                                kUnitDisplayString, kItemGroupName })
        values.remove(key);
    // applyValues appends its own problems when a value does not apply.
    if (!CSVRecordImport::applyValues(*item, values, index, mapping, problems))
        return nullptr;
    // The shown category fills in only when neither the record nor an existing item gave one, so
    // an updated item keeps its category.
    if (!item->category())
        item->setCategory(shownCategory);
    return item;
}
