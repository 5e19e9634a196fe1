// The base of the report providers: a saved search (smart collection) lists the objects, optionally in
// the sort order stored for it; every report has the value "report" with the collection's title. The
// subclasses group the objects and emit their rows. The context's thread.
#pragma once

#include "Layout/DataSources/INDataSourceProvider.h"
#include "Platform/Predicates/SortDescriptor.h"

#include <QList>
#include <QVariantMap>

#include <optional>

class MOSmartCollection;

class INReportLayoutSource : public INDataSourceProvider
{
public:
    explicit INReportLayoutSource(ManagedObjectContext &context);

    MOSmartCollection *collection() const { return m_collection; }
    void setCollection(MOSmartCollection *collection) { m_collection = collection; }
    const std::optional<SortDescriptor> &sortDescriptor() const { return m_sortDescriptor; }
    void setSortDescriptor(const std::optional<SortDescriptor> &descriptor) { m_sortDescriptor = descriptor; }

    // The collection's objects, sorted by the sort descriptor when there is one; none without a
    // collection.
    QList<ManagedObject *> entities() const;
    template<class T> QList<T *> typedEntities() const
    {
        QList<T *> typed;
        for (ManagedObject *object : entities()) {
            if (T *t = dynamic_cast<T *>(object))
                typed.append(t);
        }
        return typed;
    }

    // Adds "report" = {"title": the collection's title}.
    void prepareDataSource(ILDataSource &dataSource) override;

protected:
    // Adds entries to the "report" value.
    static void addReportValues(ILDataSource &dataSource, const QVariantMap &values);
    // A group's "Title" row: item = {"title", "count"}.
    static void addTitleRow(ILDataSource &dataSource, const QString &title, qsizetype count);

private:
    MOSmartCollection *m_collection = nullptr;
    std::optional<SortDescriptor> m_sortDescriptor;
};
