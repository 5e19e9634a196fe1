// The base of the providers that fill a data source from the object store (documents, statements,
// reports): the context they read, the firm that owns the database as "me" and the rendering date as
// "date". The date comes from an injectable clock, so a rendering can be repeated exactly. The
// context's thread.
#pragma once

#include "Layout/DataSources/ILDataSourceProvider.h"

#include <QDateTime>
#include <QList>

#include <functional>
#include <memory>

class DecimalFormatter;
class ManagedObject;
class ManagedObjectContext;

class INDataSourceProvider : public ILDataSourceProvider
{
public:
    using Clock = std::function<QDateTime()>;

    explicit INDataSourceProvider(ManagedObjectContext &context);

    ManagedObjectContext &managedObjectContext() const { return m_context; }

    // The current date and time of the rendering; the system clock unless set.
    QDateTime currentDate() const;
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // Puts "me" (the last store owner fetched; absent without one) and "date".
    void prepareDataSource(ILDataSource &dataSource) override;

protected:
    // The object's currency formatter as rows keep it.
    static std::shared_ptr<const DecimalFormatter> formatterOf(const ManagedObject *object);
    // The formatter of a group by currency: the currency's, else (the group without one) that of its
    // first object.
    template<class Object>
    static std::shared_ptr<const DecimalFormatter> formatterOfGroup(const ManagedObject *currency,
                                                                    const QList<Object *> &objects)
    {
        return formatterOf(currency ? currency : objects.first());
    }

private:
    ManagedObjectContext &m_context;
    Clock m_clock;
};
