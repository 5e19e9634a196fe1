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
#include "Workbench/Documents/INEntryGeneralViewController.h"
#include "Workbench/Documents/INEntryLineItemsViewController.h"

INWorkbenchEntryController::INWorkbenchEntryController(INWorkbench *workbench, QObject *parent)
    : INWorkbenchContentController(workbench, parent)
    , m_linesController(new INEntryLineItemsViewController(workbench, this))
    , m_editController(new INEntryGeneralViewController(workbench, this))
{
    setTitle(localizedAppString(QStringLiteral("Documents")));
    setEmptySelectionTitle(localizedAppString(QStringLiteral("New Document")));
    setDetailViewControllers({ m_linesController, m_editController });
}

INWorkbenchEntryController::~INWorkbenchEntryController() = default;

void INWorkbenchEntryController::registerController()
{
    INContentControllerRegistry::registerController<INWorkbenchEntryController>(
        QString::fromLatin1(INWorkbench::kEntryControllerKey));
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
