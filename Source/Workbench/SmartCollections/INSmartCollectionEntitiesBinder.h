// The live list of what a smart collection finds: the collection's target entity in its context,
// filtered by its stored search and followed as the data and the search change (a search edited
// elsewhere narrows the list at once). A search that cannot be read finds nothing and says so, never
// everything. Lists in table cells show its count. Main thread only.
#pragma once

#include "Platform/KeyValue/KeyValueObserving.h"
#include "Platform/ObjectStore/ManagedObjectHold.h"

#include <QObject>

class ArrayController;
class MOSmartCollection;

class INSmartCollectionEntitiesBinder : public QObject, private KeyValueObserver
{
    Q_OBJECT

public:
    explicit INSmartCollectionEntitiesBinder(MOSmartCollection *collection, QObject *parent = nullptr);
    ~INSmartCollectionEntitiesBinder() override;

    MOSmartCollection *collection() const;
    ArrayController *arrayController() const { return m_arrayController; }
    // The objects found, in fetch order, and how many.
    QVariantList entities() const;
    qsizetype count() const;
    // Why the list is empty although the collection names a search: it cannot be read. Empty otherwise.
    const QString &problem() const { return m_problem; }

signals:
    void entitiesChanged();

private:
    void observeValueForKeyPath(const QString &keyPath, KeyValueObservable *object, const KeyValueChange &change,
                                void *context) override;
    void applyPredicate();

    ManagedObjectHold m_collection;
    KeyValueObservable *m_observed = nullptr;
    ArrayController *m_arrayController;
    QString m_problem;
};
