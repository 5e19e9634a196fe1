#include "Workbench/Documents/INWorkbenchEntryController.h"

#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Predicates/CompoundPredicate.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "ViewsAndControls/Formatters/INPriceFormatter.h"
#include "Workbench/Content/INContentControllerRegistry.h"
#include "Workbench/Documents/INEntryLineItemsViewController.h"
#include "Workbench/Documents/INPaymentsPopoverViewController.h"
#include "Workbench/Sending/INEntrySendController.h"
#include "Workbench/Sending/INPreviewDetailViewController.h"
#include "Workbench/Sending/INPreviewViewControllerEntryDelegate.h"
#include "Workbench/Sending/INUnlockEntryAction.h"

#include <QTableView>

INWorkbenchEntryController::INWorkbenchEntryController(INWorkbench *workbench, QObject *parent)
    : INWorkbenchContentController(workbench, parent)
    , m_linesController(new INEntryLineItemsViewController(workbench, this))
    , m_previewController(new INPreviewDetailViewController(
          workbench, std::make_unique<INPreviewViewControllerEntryDelegate>(), this))
    , m_sendController(new INEntrySendController(SendingServices::ofWorkbench(*workbench), this))
{
    setTitle(localizedAppString(QStringLiteral("Documents")));
    setEmptySelectionTitle(localizedAppString(QStringLiteral("New Document")));
    setDetailViewControllers({ m_linesController, m_previewController });
    m_sendController->setWorkbench(workbench);
    m_sendController->setSelectedEntries([this] {
        QList<MOEntry *> entries;
        for (const QVariant &object : selectedObjects()) {
            if (auto *entry = dynamic_cast<MOEntry *>(KeyValue::object(object)))
                entries.append(entry);
        }
        return entries;
    });
    m_previewController->setSendMenu(m_sendController->sendMenu());
}

INWorkbenchEntryController::~INWorkbenchEntryController() = default;

void INWorkbenchEntryController::registerController()
{
    INContentControllerRegistry::registerController<INWorkbenchEntryController>(
        QString::fromLatin1(INWorkbench::kEntryControllerKey));
}

void INWorkbenchEntryController::unlockSelection()
{
    const QVariantList selected = selectedObjectsByRecognizingTableRowClick();
    auto *entry = selected.isEmpty() ? nullptr : dynamic_cast<MOEntry *>(KeyValue::object(selected.last()));
    if (entry && entry->isLocked() && workbench())
        workbench()->performAction(INUnlockEntryAction::unlockActionForEntry(entry, SendingServices::ofWorkbench(*workbench())));
}

QList<ArrangedColumn> INWorkbenchEntryController::columns() const
{
    ArrangedColumn gross(QStringLiteral("gross"), QStringLiteral("gross"), QStringLiteral("Total"),
                         std::make_shared<INPriceFormatter>());
    gross.alignment = Qt::AlignRight | Qt::AlignVCenter;
    return { { QStringLiteral("nr"), QStringLiteral("nr"), QStringLiteral("Number") },
             { QStringLiteral("entryType.label"), QStringLiteral("entryType.label"), QStringLiteral("Type") },
             { QStringLiteral("client.primaryName"), QStringLiteral("client.primaryName"), QStringLiteral("Client") },
             { QStringLiteral("subject"), QStringLiteral("subject"), QStringLiteral("Subject") },
             { QStringLiteral("paymentStatus"), QStringLiteral("paymentStatus"), QStringLiteral("Payment") },
             gross };
}

QStringList INWorkbenchEntryController::searchKeyPaths() const
{
    return { QStringLiteral("nr"), QStringLiteral("subject"), QStringLiteral("client.company"),
             QStringLiteral("client.lastname") };
}

QStringList INWorkbenchEntryController::availableSortDescriptorKeyPaths() const
{
    return { QStringLiteral("sentDate"), QStringLiteral("entryDate"), QStringLiteral("nr"),
             QStringLiteral("entryType.label"), QStringLiteral("gross") };
}

INWorkbenchContentController::FilterGroups INWorkbenchEntryController::filterGroups(bool listsEstimate,
                                                                                    ManagedObjectContext &context)
{
    const auto filter = [](const char *title, const char *format, const QVariantList &arguments = {}) {
        return FilterPredicate { QString::fromLatin1(title), Predicate::parse(QString::fromLatin1(format), arguments) };
    };
    FilterGroups groups;
    if (MOEntryType *estimate = MOEntryType::entryTypeForTypeName(QStringLiteral("Estimate"), context);
        listsEstimate && estimate) {
        const QVariantList type { KeyValue::fromObject(estimate) };
        groups.append({ filter("Pending", "status == 0 and entryType == %@", type),
                        filter("Accepted", "status == 1 and entryType == %@", type),
                        filter("Declined", "status == 2 and entryType == %@", type) });
    }
    groups.append({ filter("Pending", "paymentStatus in {'overdue', 'open', 'partial'}"),
                    filter("Overdue", "paymentStatus like 'overdue'"), filter("Paid", "paymentStatus like 'paid'") });
    groups.append({ filter("Today", "entryDate between FUNCTION(now(),'rangeForCurrentDay')"),
                    filter("Yesterday", "entryDate between FUNCTION(now(),'rangeForPreviousDay')"),
                    filter("This month", "entryDate between FUNCTION(now(),'rangeForCurrentMonth')") });
    return groups;
}

void INWorkbenchEntryController::arrangedObjectsDidChange()
{
    refreshAvailableFilterPredicates();
}

void INWorkbenchEntryController::refreshAvailableFilterPredicates()
{
    ManagedObjectContext *context = managedObjectContext();
    if (!context)
        return;
    // Counted in the store with the list's own filter, so a long list is never read whole for it.
    QList<PredicatePtr> conditions { Predicate::parse(QStringLiteral("entryType.typeName == 'Estimate'")) };
    if (PredicatePtr listed = predicate())
        conditions.prepend(listed);
    const bool listsEstimate
        = context->countForFetchRequest(FetchRequest(entityName(), CompoundPredicate::andPredicate(conditions))) > 0;
    setAvailableFilterPredicates(filterGroups(listsEstimate, *context));
}

bool INWorkbenchEntryController::canShowPayments() const
{
    const QVariantList documents = selectedObjectsByRecognizingTableRowClick();
    const auto *entry = documents.size() == 1 ? dynamic_cast<MOEntry *>(KeyValue::object(documents.first())) : nullptr;
    return entry && entry->balanceType() != 0;
}

INPaymentsPopoverViewController *INWorkbenchEntryController::showPaymentsPopover()
{
    if (!canShowPayments() || !tableView())
        return nullptr;
    const QVariant document = selectedObjectsByRecognizingTableRowClick().first();
    QTableView *table = tableView();
    const int row = int(arrayController()->indexOfObject(document));
    table->scrollTo(arrayController()->index(row, 0));
    const QRect rowRect(0, table->rowViewportPosition(row), table->viewport()->width(), table->rowHeight(row));
    return INPaymentsPopoverViewController::showPaymentsForEntry(static_cast<MOEntry *>(KeyValue::object(document)),
                                                                 table->viewport(), rowRect);
}
