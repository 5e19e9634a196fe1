// A saved search over one entity, shown in the sidebar and used as a report; it keeps no results and
// searches again on every fetch. Owned by its context; used on the context's thread.
#pragma once

#include "Model/Base/MOBase.h"
#include "Platform/Predicates/Predicate.h"

class ManagedObjectContext;

class MOSmartCollection : public MOBase
{
public:
    static constexpr const char *kEntityName = "SmartCollection";

    // Attributes
    QString title() const;
    void setTitle(const QString &value);
    QString targetEntityName() const;
    void setTargetEntityName(const QString &value);
    QByteArray predicateData() const;
    void setPredicateData(const QByteArray &value);
    int sidebarOrder() const;
    void setSidebarOrder(int value);
    bool showsInSidebar() const;
    void setShowsInSidebar(bool value);

    // --- Rules ----------------------------------------------------------------------------------------
    static MOSmartCollection *insertNewCollectionWithTargetEntityName(const QString &targetEntityName,
                                                                      ManagedObjectContext &context);
    // Stores the filter as a keyed archive (null clears it). A filter that has no archived form (one
    // holding an object) is refused with *error and the stored one stays.
    bool setPredicate(const PredicatePtr &predicate, Error *error = nullptr);
    // The stored filter; null when none is stored, and null with *error when the stored one cannot be read.
    PredicatePtr predicate(Error *error = nullptr) const;
    // Every object of the target entity that the filter lets through (all of them without a filter). A
    // filter that cannot be read, or an entity the database does not have, lists nothing and fills *error:
    // a report must never show everything because its filter was lost.
    QList<ManagedObject *> fetchEntities(Error *error = nullptr) const;
    // The report name "Report:<entity>" from the "Internal" string table.
    QString localizedTypeName() const;

    const INComputedKeyTable *computedKeys() const override;
};
