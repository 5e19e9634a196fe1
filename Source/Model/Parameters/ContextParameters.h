// The per-database parameters of an object-store context: named values kept as Parameter objects in the
// database itself, so they are saved, backed up and synchronised with the rest of the data. Names match
// exactly. Free functions on the context; used on the context's thread. Nothing here saves: changes are
// saved with the context.
#pragma once

#include <QString>
#include <QVariant>

class ManagedObjectContext;
class MOParameter;

namespace ContextParameters {

// The Parameter with exactly this name (the last one fetched should there be several), or null.
MOParameter *parameterForName(ManagedObjectContext &context, const QString &name);
// Stores the value under the name, inserting the Parameter when the name has none; null clears the
// value and keeps the Parameter. A stored object is kept as a "uuid://" reference. An empty name
// stores nothing.
void setParameterObjectValue(ManagedObjectContext &context, const QVariant &value, const QString &name);
// The decoded value of the named Parameter; null when there is none, or when it refers to an object
// that no longer exists.
QVariant parameterObjectValueForName(ManagedObjectContext &context, const QString &name);

} // namespace ContextParameters
