#include "Sync/Database/SPDuplicateNumbers.h"

#include "Model/Base/SPManagedObject.h"
#include "Model/Identity/SPUniqueIDGenerator.h"
#include "Model/Sync/ContextSync.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Predicates/Predicate.h"

#include <QMap>

namespace {

const QString kEntryEntity = QStringLiteral("Entry");

// The type whose counter numbers the document.
const ManagedObject *counterOf(const ManagedObject *entry)
{
    const ManagedObject *type = entry->relatedObject(QStringLiteral("entryType"));
    if (!type)
        return nullptr;
    const ManagedObject *source = type->relatedObject(QStringLiteral("counterSource"));
    return source ? source : type;
}

} // namespace

namespace SPDuplicateNumbers {

QStringList duplicatesAmong(ManagedObjectContext &context, const QSet<QString> &uniqueIDs)
{
    QMap<QString, QStringList> lines; // sorted by number, for a stable report
    QSet<QPair<const ManagedObject *, QString>> reported;
    for (const QString &uniqueID : uniqueIDs) {
        if (SPUniqueIDGenerator::entityNameFromUniqueID(uniqueID) != kEntryEntity)
            continue;
        ManagedObject *entry = ContextSync::objectForUniqueID(context, uniqueID);
        if (!entry)
            continue;
        const QString number = entry->valueForKey(QStringLiteral("nr")).toString();
        const ManagedObject *counter = counterOf(entry);
        if (number.isEmpty() || !counter || reported.contains({ counter, number }))
            continue;
        FetchRequest request(kEntryEntity, Predicate::parse(QStringLiteral("nr == %@"), { number }));
        QStringList sharing;
        for (ManagedObject *other : context.executeFetchRequest(request)) {
            if (counterOf(other) != counter)
                continue;
            const QString subject = other->valueForKey(QStringLiteral("subject")).toString();
            sharing.append(subject.isEmpty() ? SPManagedObject::uniqueIDOfObject(other) : subject);
        }
        if (sharing.size() < 2)
            continue;
        reported.insert({ counter, number });
        sharing.sort();
        lines.insert(number, sharing);
    }
    QStringList result;
    for (auto it = lines.cbegin(); it != lines.cend(); ++it)
        result.append(QStringLiteral("%1: %2").arg(it.key(), it.value().join(QStringLiteral(", "))));
    return result;
}

} // namespace SPDuplicateNumbers
