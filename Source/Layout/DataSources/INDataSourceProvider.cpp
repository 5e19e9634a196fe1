/*
 * The filling shared by the store providers. Each rendering gets "me" and "date" before the
 * subclass adds its own values and rows, and a helper turns a model object into the formatter rows
 * keep.
 */
#include "Layout/DataSources/INDataSourceProvider.h"

#include "Additions/ContextAdditions.h"
#include "Layout/DataSources/ILDataSource.h"
#include "Model/Base/MOBase.h"
#include "Model/Entities/MOStoreOwner.h"
#include "Platform/KeyValue/KeyValueCoding.h"

INDataSourceProvider::INDataSourceProvider(ManagedObjectContext &context)
    : m_context(context)
{ }

QDateTime INDataSourceProvider::currentDate() const
{
    // Without a clock, each call reads the system time anew.
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

void INDataSourceProvider::prepareDataSource(ILDataSource &dataSource)
{
    const QList<ManagedObject *> owners = ContextAdditions::fetchObjectsForEntityName(
        m_context, QString::fromLatin1(MOStoreOwner::kEntityName), QString());
    // With no owner fetched, the null value makes addValue leave "me" out.
    dataSource.addValue(owners.isEmpty() ? QVariant() : KeyValue::fromObject(owners.last()), QStringLiteral("me"));
    dataSource.addValue(currentDate(), QStringLiteral("date"));
}

std::shared_ptr<const DecimalFormatter> INDataSourceProvider::formatterOf(const ManagedObject *object)
{
    const auto *base = dynamic_cast<const MOBase *>(object);
    // A null object, or one that is not an MOBase, gives a null formatter, which leaves a row on
    // the data source's formatter.
    return base ? std::shared_ptr<const DecimalFormatter>(base->numberFormatter()) : nullptr;
}
