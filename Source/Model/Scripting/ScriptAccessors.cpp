/*
 * Finds the accessor operation a script name stands for on a stored object, by the shape of the
 * name. A name without a trailing "_" reads a key. "set<Key>_" sets an attribute, a to-one
 * relationship or a computed key that has a setter. "add<Key>Object_" and "remove<Key>Object_"
 * change a to-many relationship. The key is checked against the object's entity, computed keys and
 * derived definitions when the accessor is made; the returned closures capture only the key and
 * act on the target they are later given.
 */
#include "Model/Scripting/ScriptAccessors.h"

#include "Model/Base/MOBase.h"
#include "Model/Derived/INComputedKeyTable.h"
#include "Model/Scripting/ScriptError.h"
#include "Platform/ObjectStore/EntityDescription.h"

#include <QCoreApplication>

namespace {

const QString kSetPrefix = QStringLiteral("set");
const QString kAddPrefix = QStringLiteral("add");
const QString kRemovePrefix = QStringLiteral("remove");
const QString kObjectSuffix = QStringLiteral("Object_");
const QString kCurrencySuffix = QStringLiteral("AsCurrency");

// "Comments" of "setComments_": the key with its first letter lowered; empty when the name does not
// have the shape "<prefix><Key><suffix>".
QString keyBetween(const QString &name, const QString &prefix, const QString &suffix)
{
    // The length test keeps the key non-empty, so key.front() below is always valid.
    if (!name.startsWith(prefix) || !name.endsWith(suffix) || name.size() <= prefix.size() + suffix.size())
        return {};
    const QString key = name.mid(prefix.size(), name.size() - prefix.size() - suffix.size());
    // An uppercase letter must follow the prefix: "settle_" gives "tle", which fails here, so it
    // is not read as a setter of "tle".
    if (!key.front().isUpper())
        return {};
    return key.front().toLower() + key.mid(1);
}

// Keys are tried in this order: stored attribute or relationship, then, for MOBase objects only,
// computed keys and derived definitions. Last comes the "AsCurrency" form: "totalAsCurrency" is
// readable when "total" is, checked recursively.
bool isReadable(const ManagedObject &object, const QString &key)
{
    if (object.entity().attribute(key) || object.entity().relationship(key))
        return true;
    const auto *base = dynamic_cast<const MOBase *>(&object);
    if (!base)
        return false;
    if (const INComputedKeyTable *computed = base->computedKeys(); computed && computed->contains(key))
        return true;
    if (base->derivedEntityDescription().definition(key))
        return true;
    return key.size() > kCurrencySuffix.size() && key.endsWith(kCurrencySuffix)
        && isReadable(object, key.chopped(kCurrencySuffix.size()));
}

// Only attributes, to-one relationships and computed keys with a setter count. Derived definitions
// and "AsCurrency" keys are read-only, and to-many relationships change only through add and
// remove.
bool isSettable(const ManagedObject &object, const QString &key)
{
    if (object.entity().attribute(key))
        return true;
    if (const RelationshipDescription *relationship = object.entity().relationship(key))
        return !relationship->toMany;
    const auto *base = dynamic_cast<const MOBase *>(&object);
    const INComputedKeyTable *computed = base ? base->computedKeys() : nullptr;
    const INComputedKeyTable::Key *found = computed ? computed->find(key) : nullptr;
    return found && found->setter;
}

ManagedObject &storedObject(KeyValueCoding &object)
{
    // The reference form of dynamic_cast throws std::bad_cast instead of returning null when the
    // target is not a ManagedObject.
    return dynamic_cast<ManagedObject &>(object);
}

// The member a to-many operation is given: an object of the destination's kind in the same database.
ManagedObject *memberOf(const ManagedObject &owner, const RelationshipDescription &relationship, const QVariant &value)
{
    ManagedObject *member = ManagedObject::fromVariant(value);
    // The member is rejected when it is not an object, belongs to another context, or is not of
    // the destination entity or one of its subentities.
    if (!member || member->managedObjectContext() != owner.managedObjectContext()
        || !member->entity().isKindOf(relationship.destination))
        throw ScriptError(
            QCoreApplication::translate("ScriptAccessors", "'%1' takes objects of the kind %2 of the same database.")
                .arg(relationship.name, relationship.destination->name()));
    return member;
}

} // namespace

namespace ScriptAccessors {

std::optional<ScriptAccessor> accessorFor(const KeyValueCoding &object, const QString &scriptName)
{
    const auto *stored = dynamic_cast<const ManagedObject *>(&object);
    if (!stored || scriptName.isEmpty())
        return std::nullopt;

    // Every name without a trailing "_" is a reader, so "comments" reads the key "comments" if the
    // object answers it.
    if (!scriptName.endsWith(u'_')) {
        if (!isReadable(*stored, scriptName))
            return std::nullopt;
        return ScriptAccessor { { scriptName, ScriptOperation::Effect::Reads,
                                  [key = scriptName](KeyValueCoding &target, const QVariantList &) {
                                      return target.valueForKey(key);
                                  } },
                                {} };
    }

    // The setter reports its key in setsKey, so the caller can check the argument as a write to
    // that key.
    if (const QString key = keyBetween(scriptName, kSetPrefix, QStringLiteral("_")); !key.isEmpty()) {
        if (!isSettable(*stored, key))
            return std::nullopt;
        return ScriptAccessor { { scriptName, ScriptOperation::Effect::Changes,
                                  [key](KeyValueCoding &target, const QVariantList &arguments) {
                                      target.setValueForKey(arguments.value(0), key);
                                      return QVariant();
                                  } },
                                key };
    }

    // "add" is tried before "remove". A name matching neither, or naming a to-one relationship,
    // falls through to nullopt.
    for (const bool adds : { true, false }) {
        const QString key = keyBetween(scriptName, adds ? kAddPrefix : kRemovePrefix, kObjectSuffix);
        const RelationshipDescription *relationship = key.isEmpty() ? nullptr : stored->entity().relationship(key);
        if (!relationship || !relationship->toMany)
            continue;
        return ScriptAccessor { { scriptName, ScriptOperation::Effect::Changes,
                                  [key, adds](KeyValueCoding &target, const QVariantList &arguments) {
                                      ManagedObject &owner = storedObject(target);
                                      ManagedObject *member
                                          = memberOf(owner, *owner.entity().relationship(key), arguments.value(0));
                                      if (adds)
                                          owner.addObject(key, member);
                                      else
                                          owner.removeObject(key, member);
                                      return QVariant();
                                  } },
                                {} };
    }
    return std::nullopt;
}

} // namespace ScriptAccessors
