// Counters that stores of the previous major version kept as custom-field values (attributes named
// "@counter", "@ccounter", "@pcounter") and that model 3 keeps as number attributes. Free functions on
// destination objects; used on the migrating thread.
#pragma once

#include <QString>

class ManagedObject;
class ManagedObjectContext;

namespace INMigrationCounters {

// Among the object's custom-field values, one whose field is named `attributeName`: its value read as a
// whole number becomes the object's `key` (nothing when it is no number), and the value is deleted.
void assignCounter(const QString &attributeName, ManagedObject &object, const QString &key);
// Deletes the last custom field of the context (an entity or document type) with that name.
void removeCounterField(ManagedObjectContext &context, const QString &fieldContext, const QString &attributeName);

} // namespace INMigrationCounters
