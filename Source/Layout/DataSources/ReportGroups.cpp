/*
 * Provides the non-template grouping helpers. These are the total order of group keys, the
 * currency of documents, items and payments, decimal lookup on views, and the conversion between
 * object lists and variant lists used for sorting and for row values.
 */
#include "Layout/DataSources/ReportGroups.h"

#include "Model/Base/SPManagedObject.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOPayment.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/KeyValue/ValueComparison.h"
#include "Platform/Predicates/SortDescriptor.h"

namespace ReportGroups {

bool keyPrecedes(const ManagedObject *a, const QString &nameA, const ManagedObject *b, const QString &nameB)
{
    // Case is ignored first, so names differing only in case sit together. The case-sensitive
    // compare then orders them, for example "Bank" before "bank". Unique IDs finally separate
    // equal names, so the order is total and repeatable.
    if (const int folded = nameA.compare(nameB, Qt::CaseInsensitive); folded != 0)
        return folded < 0;
    if (const int exact = nameA.compare(nameB, Qt::CaseSensitive); exact != 0)
        return exact < 0;
    return SPManagedObject::uniqueIDOfObject(a) < SPManagedObject::uniqueIDOfObject(b);
}

MOCurrency *currencyOf(const ManagedObject *object)
{
    if (const auto *entry = dynamic_cast<const MOEntry *>(object))
        return entry->currency();
    if (const auto *item = dynamic_cast<const MOItem *>(object))
        return item->currency();
    // A payment uses its own currency, falls back to its document's, and is null when it has
    // neither.
    if (const auto *payment = dynamic_cast<const MOPayment *>(object)) {
        if (MOCurrency *own = payment->currency())
            return own;
        return payment->entry() ? payment->entry()->currency() : nullptr;
    }
    return nullptr;
}

Decimal decimalAt(const KeyValueCoding *view, const QString &key)
{
    if (!view)
        return {};
    const QVariant value = view->valueForKey(key);
    // A nil value counts as zero, the same as a missing view.
    return ValueComparison::isNil(value) ? Decimal() : ValueComparison::toDecimal(value);
}

QVariantList variantList(const QList<ManagedObject *> &objects)
{
    QVariantList list;
    list.reserve(objects.size());
    for (ManagedObject *object : objects)
        list.append(KeyValue::fromObject(object));
    return list;
}

QList<ManagedObject *> sortedObjects(const QList<ManagedObject *> &objects, const SortDescriptor &descriptor)
{
    QVariantList values = variantList(objects);
    // The sort works on variant values, and the objects are recovered from the sorted variants by
    // KeyValue::object.
    SortDescriptor::sort(values, { descriptor });
    QList<ManagedObject *> sorted;
    sorted.reserve(values.size());
    for (const QVariant &value : values)
        sorted.append(dynamic_cast<ManagedObject *>(KeyValue::object(value)));
    return sorted;
}

QString codeOf(const MOCurrency *currency)
{
    return currency ? currency->code() : QString();
}

} // namespace ReportGroups
