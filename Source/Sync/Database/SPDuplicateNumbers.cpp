#include "Sync/Database/SPDuplicateNumbers.h"

#include "Model/Base/SPManagedObject.h"
#include "Model/Identity/SPUniqueIDGenerator.h"
#include "Platform/Core/Error.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Sync/Database/FetchByValues.h"

#include <QHash>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

const QString kEntryEntity = QStringLiteral("Entry");
const QString kNumberKey = QStringLiteral("nr");

// The type whose counter numbers the document.
const ManagedObject *counterOf(const ManagedObject *entry)
{
    const ManagedObject *type = entry->relatedObject(QStringLiteral("entryType"));
    if (!type)
        return nullptr;
    const ManagedObject *source = type->relatedObject(QStringLiteral("counterSource"));
    return source ? source : type;
}

// A look-up that could not read the store: no answer, never "no duplicates".
QStringList failed(const Error &readError, Error *error)
{
    if (error)
        *error = readError;
    return {};
}

} // namespace

namespace SPDuplicateNumbers {

QStringList duplicatesAmong(ManagedObjectContext &context, const QSet<QString> &uniqueIDs, Error *error)
{
    QStringList entryIDs;
    for (const QString &uniqueID : uniqueIDs) {
        if (SPUniqueIDGenerator::entityNameFromUniqueID(uniqueID) == kEntryEntity)
            entryIDs.append(uniqueID);
    }
    using CounterNumber = std::pair<const ManagedObject *, QString>;
    QSet<CounterNumber> asked;
    QSet<QString> numbers;
    Error readError;
    const QList<ManagedObject *> changed = fetchWhereKeyIsOneOf(context, kEntryEntity, SPManagedObject::kUniqueIDKey, entryIDs, &readError);
    if (!readError.isNull())
        return failed(readError, error);
    for (const ManagedObject *entry : changed) {
        const QString number = entry->valueForKey(kNumberKey).toString();
        const ManagedObject *counter = counterOf(entry);
        if (number.isEmpty() || !counter)
            continue;
        asked.insert({ counter, number });
        numbers.insert(number);
    }
    // Every number at once, not a fetch per document: numbers have no index, and a scan of the table
    // per document made taking in a large import quadratic.
    QHash<CounterNumber, QStringList> sharing;
    const QList<ManagedObject *> others
        = fetchWhereKeyIsOneOf(context, kEntryEntity, kNumberKey, QStringList(numbers.cbegin(), numbers.cend()), &readError);
    if (!readError.isNull())
        return failed(readError, error);
    for (const ManagedObject *other : others) {
        const CounterNumber key { counterOf(other), other->valueForKey(kNumberKey).toString() };
        if (!asked.contains(key))
            continue;
        const QString subject = other->valueForKey(QStringLiteral("subject")).toString();
        sharing[key].append(subject.isEmpty() ? SPManagedObject::uniqueIDOfObject(other) : subject);
    }
    // Sorted by number, then by the documents (one number may repeat in two counters): a stable report.
    std::vector<std::pair<QString, QString>> lines;
    for (auto it = sharing.begin(); it != sharing.end(); ++it) {
        if (it.value().size() < 2)
            continue;
        it.value().sort();
        lines.emplace_back(it.key().second, it.value().join(QStringLiteral(", ")));
    }
    std::sort(lines.begin(), lines.end());
    QStringList result;
    for (const auto &[number, documents] : lines)
        result.append(QStringLiteral("%1: %2").arg(number, documents));
    return result;
}

} // namespace SPDuplicateNumbers
