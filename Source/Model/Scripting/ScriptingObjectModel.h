// The object model other programs read and change through inter-application scripting: the database's
// element lists (documents, clients, contacts, addresses, categories, items, lines, custom-field values),
// each object addressed by its unique id, and per class a set of "scripting…" properties that map onto
// the entity's values. A setter marked locked is refused while the object's document is finalised, with
// the error -10003 "Entry is locked"; a few old properties only fail with a message naming what replaced
// them. Values travel as plain data: text, numbers, truth values, amounts as exact decimal text, dates as
// ISO 8601 text, objects as their unique ids. A value that cannot be read as the property's kind fails
// with a sentence; it is never taken as null. The context's thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

class ManagedObject;
class ManagedObjectContext;

namespace ScriptingObjectModel {

// The error number of a change refused on a finalised document.
constexpr int kNotModifiableErrorNumber = -10003;

struct Failure
{
    int number = 0; // kNotModifiableErrorNumber, or 0 for any other failure
    QString message;
};

// The element lists of a database, by key ("scriptingEntries" ...), in the order scripts list them.
QStringList elementListKeys();
// The list of the database's elements that holds objects of this entity (sub-entities included); empty
// for an entity that scripts do not address.
QString containerKeyForEntity(const QString &entityName);

// The objects of a database's element list, sorted as the list is; failure for an unknown list or a store
// that cannot be read.
QList<ManagedObject *> elements(ManagedObjectContext &context, const QString &listKey, Failure *failure);
// The object of this unique id, or null (with a failure when the store cannot be read).
ManagedObject *object(ManagedObjectContext &context, const QString &uniqueID, Failure *failure);

// The scripting keys of the object's class: its properties and its element lists.
QStringList propertyKeys(const ManagedObject &object);
// The property's value in plain data (element lists as lists of unique ids); null with a failure when
// the class has no such readable property or it is one of the deprecated ones.
QVariant value(ManagedObject &object, const QString &key, Failure *failure);
// Sets the property from plain data through the entity's own setters (so undo and derived values behave
// as in the windows); false with a failure, the object unchanged.
bool setValue(ManagedObject &object, const QString &key, const QVariant &value, Failure *failure);

// A new client, item or category with the database's defaults, its properties set as setValue sets
// them; null with a failure (what was made then is taken back by the caller's ScriptUndoStep).
ManagedObject *insertElement(ManagedObjectContext &context, const QString &listKey, const QVariantMap &properties,
                             Failure *failure);

} // namespace ScriptingObjectModel
