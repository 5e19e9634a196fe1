/*
 * Keeps an array controller fetching the collection's target entity, filtered by the collection's
 * search. The constructor sets the fetch up once. An observation of the stored "predicateData"
 * reapplies the filter whenever the search is written. A failure to fetch or to read the search
 * leaves its text in m_problem.
 */
#include "Workbench/SmartCollections/INSmartCollectionEntitiesBinder.h"

#include "Model/Entities/MOSmartCollection.h"
#include "Platform/Foundation/StringTables.h"
#include "ViewsAndControls/Controllers/ArrayController.h"

namespace {
const QString kPredicateDataKey = QStringLiteral("predicateData");
} // namespace

INSmartCollectionEntitiesBinder::INSmartCollectionEntitiesBinder(MOSmartCollection *collection, QObject *parent)
    : QObject(parent)
    , m_collection(collection)
    , m_arrayController(new ArrayController(this))
{
    m_arrayController->setAvoidsEmptySelection(false);
    connect(m_arrayController, &ArrayController::arrangedObjectsChanged, this, &INSmartCollectionEntitiesBinder::entitiesChanged);
    // Without a collection or its context there is no fetch and no observation, and the problem
    // stays empty.
    if (!collection || !collection->managedObjectContext())
        return;
    m_observed = collection;
    // The filter is in place before setFetch is called.
    collection->addObserver(this, kPredicateDataKey, KeyValueObservable::New);
    applyPredicate();
    Error error;
    // A failed fetch empties the content and keeps the error's text.
    if (!m_arrayController->setFetch(collection->managedObjectContext(), collection->targetEntityName(), {}, &error)) {
        m_problem = error.localizedDescription();
        m_arrayController->setContent({});
    }
}

INSmartCollectionEntitiesBinder::~INSmartCollectionEntitiesBinder() = default;

MOSmartCollection *INSmartCollectionEntitiesBinder::collection() const
{
    // A deleted collection reads as null, so applyPredicate then filters with the false predicate.
    auto *collection = dynamic_cast<MOSmartCollection *>(m_collection.get());
    return collection && !collection->isDeleted() ? collection : nullptr;
}

QVariantList INSmartCollectionEntitiesBinder::entities() const
{
    return m_arrayController->arrangedObjects();
}

qsizetype INSmartCollectionEntitiesBinder::count() const
{
    return m_arrayController->count();
}

void INSmartCollectionEntitiesBinder::observeValueForKeyPath(const QString &, KeyValueObservable *, const KeyValueChange &, void *)
{
    applyPredicate();
}

void INSmartCollectionEntitiesBinder::applyPredicate()
{
    MOSmartCollection *shown = collection();
    Error error;
    // Without a live collection the list is empty by the false predicate, and no problem is
    // reported.
    PredicatePtr search = shown ? shown->predicate(&error) : Predicate::falsePredicate();
    // A search that reads again clears the text an earlier failure left.
    m_problem.clear();
    if (!error.isNull()) {
        // A lost search finds nothing: a report must never show everything.
        search = Predicate::falsePredicate();
        m_problem = error.localizedDescription();
    }
    m_arrayController->setFilterPredicate(search);
}
