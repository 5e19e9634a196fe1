// The database's default object of a kind (category, unit, currency, payment type), kept as a parameter
// object under a name such as "INDefaultUnit". Free functions; used on the context's thread.
#pragma once

#include <QString>

class ManagedObject;
class ManagedObjectContext;

namespace DefaultObject {

// The object the parameter names; null when unset or when that object no longer exists.
ManagedObject *get(ManagedObjectContext &context, const QString &parameter);
template<class T> T *get(ManagedObjectContext &context, const QString &parameter)
{
    return dynamic_cast<T *>(get(context, parameter));
}

// Makes `object` the default, announcing a change of "isDefault" on it and on the previous default. The
// default again changes nothing.
void make(ManagedObject &object, const QString &parameter);

// Whether `object` is the default. When the database has none, `object` becomes it and the answer is yes.
bool isDefaultOrBecomes(ManagedObject &object, const QString &parameter);

} // namespace DefaultObject
