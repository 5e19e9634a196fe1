/*
 * Makes a smart collection for one target entity and opens it. The constructor picks the menu
 * title and image, and registerAction lets the registry build the action from an argument map.
 * performWithWorkbench inserts the collection, marks it for the sidebar, gives it the default
 * search and asks the workbench to select it in the reports pane. lastCollection reads back,
 * through a hold, the collection the latest run made.
 */
#include "Workbench/SmartCollections/INMakeSmartCollectionAction.h"

#include "Model/Entities/MOSmartCollection.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/Predicates/CompoundPredicate.h"
#include "Workbench/Actions/INWorkbenchActionRegistry.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QHash>

INMakeSmartCollectionAction::INMakeSmartCollectionAction(QString targetEntityName)
    : m_targetEntityName(std::move(targetEntityName))
{
    // A target outside these four gets no title here; the image is set for every target.
    static const QHash<QString, const char *> titles { { QStringLiteral("Entry"), "New Smart Folder" },
                                                       { QStringLiteral("Item"), "New Smart Catalog" },
                                                       { QStringLiteral("Payment"), "New Payments Report" },
                                                       { QStringLiteral("Client"), "New Clients Report" } };
    if (const char *title = titles.value(m_targetEntityName))
        setTitle(localizedAppString(QString::fromLatin1(title)));
    setImageNamed(QStringLiteral("NSFolderSmart"));
}

void INMakeSmartCollectionAction::registerAction()
{
    INWorkbenchActionRegistry::shared().registerClass(
        QStringLiteral("INMakeSmartCollectionAction"), [](const QVariantMap &arguments) {
            // A missing argument gives an empty target name, which takes no title and an empty
            // default search.
            return std::make_shared<INMakeSmartCollectionAction>(arguments.value(QStringLiteral("targetEntityName")).toString());
        });
}

PredicatePtr INMakeSmartCollectionAction::defaultPredicateForTargetEntityName(const QString &targetEntityName)
{
    // Parsed once for the life of the process.
    static const QHash<QString, PredicatePtr> defaults {
        { QStringLiteral("Payment"), Predicate::parse(QStringLiteral("paymentDate BETWEEN FUNCTION(now(), \"rangeForCurrentMonth\")")) },
        { QStringLiteral("Item"), Predicate::parse(QStringLiteral("price > 0")) },
        { QStringLiteral("Entry"), Predicate::parse(QStringLiteral("entryDate BETWEEN FUNCTION(now(), \"rangeForCurrentMonth\")")) },
        { QStringLiteral("Client"), Predicate::parse(QStringLiteral("nativeOpenBalance > 0")) },
    };
    QList<PredicatePtr> subpredicates;
    // For an unknown target, value() gives a null pointer, so the AND is made with no
    // subpredicates.
    if (PredicatePtr predicate = defaults.value(targetEntityName))
        subpredicates.append(predicate);
    return std::make_shared<CompoundPredicate>(CompoundPredicate::Type::And, subpredicates);
}

MOSmartCollection *INMakeSmartCollectionAction::lastCollection() const
{
    // A collection that is deleted but still held reads as null.
    auto *collection = dynamic_cast<MOSmartCollection *>(m_lastCollection.get());
    return collection && !collection->isDeleted() ? collection : nullptr;
}

void INMakeSmartCollectionAction::performWithWorkbench(INWorkbench &workbench)
{
    ManagedObjectContext *context = workbench.managedObjectContext();
    // Without a context the run does nothing, and lastCollection still gives the collection of an
    // earlier run.
    if (!context)
        return;
    MOSmartCollection *collection = MOSmartCollection::insertNewCollectionWithTargetEntityName(m_targetEntityName, *context);
    collection->setShowsInSidebar(true);
    collection->setPredicate(defaultPredicateForTargetEntityName(m_targetEntityName));
    // Replaces the hold on the collection an earlier run made.
    m_lastCollection = ManagedObjectHold(collection);
    // Opened in the reports pane, so the new search can be edited at once.
    workbench.selectObject(KeyValue::fromObject(collection), QString::fromLatin1(INWorkbench::kReportControllerKey),
                           QStringLiteral("INSidebarReports"));
}
