#include "Model/Numbering/INEntryNumberRoll.h"

#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOProject.h"
#include "Model/ModelLog.h"
#include "Model/Numbering/INNumberRoll.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Tokens/VQTokenResolver.h"

#include <algorithm>

const QString INEntryNumberRoll::kClientCounterPrefix = QStringLiteral("ccounter_");
const QString INEntryNumberRoll::kProjectCounterPrefix = QStringLiteral("pcounter_");
const QString INEntryNumberRoll::kClientNumberKey = QStringLiteral("client_nr");
const QString INEntryNumberRoll::kProjectNumberKey = QStringLiteral("project_nr");

namespace {

// The next running number among the documents of the entry's type that belong to `owner` (its client or
// its project, under `ownerKey`): one past the highest `counterKey` used by any other of them, so a deleted
// document never brings a number back. Numbered documents without a running number of their own still
// hold their place. The store counts them, so this does not read every document of the owner.
int nextRunningNumber(const MOEntry &entry, const QString &ownerKey, MOBase *owner, const QString &counterKey)
{
    ManagedObjectContext *context = entry.managedObjectContext();
    if (!context)
        return 1;
    MOEntryType *type = entry.entryType();
    const QVariantList arguments { QVariant(ownerKey), owner->toVariant(), type ? type->toVariant() : QVariant(),
                                   const_cast<MOEntry &>(entry).toVariant() };
    const QString others = QStringLiteral("%K == %@ AND entryType == %@ AND SELF != %@");
    const FetchRequest numbered(QString::fromLatin1(MOEntry::kEntityName),
                                Predicate::parse(others + QStringLiteral(" AND counterValue != nil"), arguments));
    const FetchRequest sameType(QString::fromLatin1(MOEntry::kEntityName), Predicate::parse(others, arguments));
    const qsizetype count = context->countForFetchRequest(numbered);
    const QVariant highest = context->aggregateForFetchRequest(sameType, QStringLiteral("@max.") + counterKey);
    return int(std::max<qint64>(count, highest.isNull() ? 0 : highest.toLongLong())) + 1;
}

// The counters a document's number is made of: its own where it has them, else the ones it would get.
struct EntryCounters
{
    int counter = 0;
    int clientCounter = 0;
    int projectCounter = 0;
};

EntryCounters countersForEntry(const MOEntry &entry, const MOEntryType &source)
{
    EntryCounters counters;
    counters.counter = entry.counterValue().value_or(source.counter());
    if (const std::optional<int> own = entry.ccounterValue())
        counters.clientCounter = *own;
    else
        counters.clientCounter = entry.client() ? nextRunningNumber(entry, QStringLiteral("client"), entry.client(),
                                                                    QStringLiteral("ccounterValue"))
                                                : 1;
    if (const std::optional<int> own = entry.pcounterValue())
        counters.projectCounter = *own;
    else
        counters.projectCounter = entry.project() ? nextRunningNumber(entry, QStringLiteral("project"),
                                                                      entry.project(), QStringLiteral("pcounterValue"))
                                                  : 1;
    return counters;
}

} // namespace

QString INEntryNumberRoll::suggestedEntryNumberForEntry(const MOEntry &entry)
{
    MOEntryType *type = entry.entryType();
    if (!type)
        return QStringLiteral("");
    const EntryCounters counters = countersForEntry(entry, *counterSourceForEntryType(type));

    VQTokenResolver resolver;
    resolver.addCounter(counters.counter, INNumberRoll::kCounterPrefix);
    resolver.addCounter(counters.clientCounter, kClientCounterPrefix);
    resolver.addCounter(counters.projectCounter, kProjectCounterPrefix);
    resolver.setDate(entry.entryDate());
    if (const MOClient *client = entry.client())
        resolver.addValue(client->nr(), kClientNumberKey);
    if (const MOProject *project = entry.project())
        resolver.addValue(project->nr(), kProjectNumberKey);

    const QString format = type->numberFormat();
    if (format.isEmpty())
        return QStringLiteral("");
    Error error;
    const QString nr = resolver.resolveComposedString(format, &error);
    if (nr.isNull())
        ModelLog::error(QStringLiteral("Error: %1").arg(error.toString()));
    return nr;
}

void INEntryNumberRoll::tearNextNumbersForEntry(MOEntry &entry)
{
    MOEntryType *type = entry.entryType();
    if (!type)
        return;
    MOEntryType *source = counterSourceForEntryType(type);
    // Worked out before the document gets a counter value of its own, exactly as the suggestion did.
    const EntryCounters counters = countersForEntry(entry, *source);
    if (!entry.counterValue()) {
        entry.setCounterValue(counters.counter);
        source->setCounter(counters.counter + 1);
    }
    if (!entry.ccounterValue())
        entry.setCcounterValue(counters.clientCounter);
    if (!entry.pcounterValue())
        entry.setPcounterValue(counters.projectCounter);
}

void INEntryNumberRoll::assignSuggestedEntryNumberToEntry(MOEntry &entry)
{
    entry.setNr(suggestedEntryNumberForEntry(entry));
    tearNextNumbersForEntry(entry);
}

PredicatePtr INEntryNumberRoll::predicateForEntryType(MOEntryType *entryType)
{
    return Predicate::parse(QStringLiteral("entryType == %@ and counterValue != nil"),
                            { entryType ? entryType->toVariant() : QVariant() });
}

MOEntryType *INEntryNumberRoll::counterSourceForEntryType(MOEntryType *entryType)
{
    if (!entryType)
        return nullptr;
    MOEntryType *source = entryType->counterSource();
    return source ? source : entryType;
}
