/*
 * Hands model objects to a QJSEngine as JavaScript Proxies and converts values in both directions.
 * The constructor evaluates a factory script that closes over this bridge. Each proxy's handlers
 * call back into get, set, has, isOperation, keys, call and describe with an integer handle, which
 * m_handles maps to the object, its ScriptClass, its access and whether it is pinned. proxyFor
 * reuses one handle per object and access through m_handleByObject, and forgetHandles drops
 * handles on both the C++ and the script side, so the next use of a forgotten proxy throws into
 * the script. Writes and changing calls are checked against access, key kind, locks and the stored
 * entity's rules before they reach the object.
 */
#include "Model/Scripting/ScriptBridge.h"

#include "Model/Scripting/ScriptExposureRegistry.h"
#include "Platform/Core/Assert.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/KeyValue/ValueComparison.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObject.h"

#include <QDateTime>
#include <QJSEngine>
#include <QJSValueIterator>
#include <QStringList>

#include <cmath>

namespace {

// The proxy factory. It closes over the bridge, so scripts reach the bridge only through the proxies,
// whose every path is checked there; the maps keep one proxy per handle (so identity holds) and let
// converted values find their object again.
const char kProxyFactory[] = R"JS(
(function (bridge) {
    'use strict';
    let proxies = new Map();
    // Not a WeakMap: this engine's weak maps lose entries during garbage collection and crash later
    // look-ups; the proxies are held by "proxies" anyway until forget() drops them.
    let handles = new Map();
    function make(handle) {
        let proxy = proxies.get(handle);
        if (proxy !== undefined)
            return proxy;
        // The target carries the keys as accessors, so that listing, "in" and JSON see them; every
        // access still goes through the bridge.
        const target = Object.create(null);
        for (const name of bridge.keys(handle)) {
            Object.defineProperty(target, name, {
                get() { return bridge.get(handle, name); },
                set(value) { bridge.set(handle, name, value); },
                enumerable: true,
                configurable: true
            });
        }
        const methods = new Map();
        proxy = new Proxy(target, {
            get(target, name) {
                if (typeof name !== 'string')
                    return undefined;
                if (name === 'toString')
                    return function () { return bridge.describe(handle); };
                if (bridge.isOperation(handle, name)) {
                    let method = methods.get(name);
                    if (method === undefined) {
                        method = function () { return bridge.call(handle, name, Array.prototype.slice.call(arguments)); };
                        methods.set(name, method);
                    }
                    return method;
                }
                return bridge.get(handle, name);
            },
            set(target, name, value) {
                bridge.set(handle, String(name), value);
                return true;
            },
            has(target, name) {
                return typeof name === 'string' && bridge.has(handle, name);
            },
            defineProperty(target, name) {
                throw new TypeError('Properties cannot be added to ' + bridge.describe(handle) + '.');
            },
            deleteProperty(target, name) {
                throw new TypeError('Properties of ' + bridge.describe(handle) + ' cannot be deleted.');
            },
            setPrototypeOf(target, prototype) {
                return false;
            }
        });
        proxies.set(handle, proxy);
        handles.set(proxy, handle);
        return proxy;
    }
    function unwrap(value) {
        const handle = (typeof value === 'object' && value !== null) ? handles.get(value) : undefined;
        return handle === undefined ? -1 : handle;
    }
    function forget(kept) {
        const keptProxies = new Map();
        const keptHandles = new Map();
        for (const handle of kept) {
            const proxy = proxies.get(handle);
            if (proxy !== undefined) {
                keptProxies.set(handle, proxy);
                keptHandles.set(proxy, handle);
            }
        }
        proxies = keptProxies;
        handles = keptHandles;
    }
    return { make: make, unwrap: unwrap, forget: forget };
})
)JS";

// Integers survive the round trip through a script number up to 2^53.
constexpr double kMaxExactInteger = 9007199254740992.0;

// True for a Decimal that is NaN, or for a double that is NaN or infinite; every other type
// answers false.
bool isNotANumber(const QVariant &value)
{
    if (ValueComparison::isDecimal(value))
        return value.value<Decimal>().isNaN();
    // Only the Double meta type is tested here, so a Float or integer value never counts as not a
    // number.
    return value.metaType().id() == QMetaType::Double && !std::isfinite(value.toDouble());
}

} // namespace

// Evaluating the factory source yields a function; calling it with this bridge wrapped as a
// QObject returns the make, unwrap and forget functions, which are kept for every later conversion
// and forget.
ScriptBridge::ScriptBridge(QJSEngine &engine, const ScriptExposureRegistry &registry)
    : m_engine(engine)
    , m_registry(registry)
{
    const QJSValue factory = m_engine.evaluate(QString::fromUtf8(kProxyFactory));
    AMBREL_ASSERT(factory.isCallable(), "the proxy factory evaluates to a function");
    const QJSValue functions = factory.call({ m_engine.newQObject(this) });
    m_make = functions.property(QStringLiteral("make"));
    m_unwrap = functions.property(QStringLiteral("unwrap"));
    m_forget = functions.property(QStringLiteral("forget"));
    // The bridge belongs to its engine's owner, not to the script garbage collector.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
}

ScriptBridge::~ScriptBridge() = default;

// Unpinned, so the proxy it may produce stops working at the next forgetObjects.
QJSValue ScriptBridge::toScript(const QVariant &value, ScriptAccess access)
{
    return toScript(value, access, 0);
}

// Only an object at the top level is pinned; anything else goes through the depth-tracking
// toScript, so objects inside lists or records, and objects reached later through property reads,
// stay unpinned.
QJSValue ScriptBridge::toPinnedScript(const QVariant &value, ScriptAccess access)
{
    if (KeyValueCoding *object = KeyValue::object(value))
        return proxyFor(object, m_registry.classForObject(*object), access, true);
    return toScript(value, access, 0);
}

// The given class takes the place of the registered one; proxyFor creates a new handle unless a
// handle for the same object and access already holds this very class pointer.
QJSValue ScriptBridge::toScript(KeyValueCoding &object, std::shared_ptr<const ScriptClass> scriptClass,
                                ScriptAccess access)
{
    return proxyFor(&object, std::move(scriptClass), access, true);
}

// The order of tests matters: nil and over-deep values become null first, an object becomes a
// proxy before any type switch, and Decimals are caught before the generic number test and become
// doubles, losing digits beyond double precision.
QJSValue ScriptBridge::toScript(const QVariant &value, ScriptAccess access, int depth)
{
    // depth starts at 0 and grows by one per enclosing list or record, so values at depth 33 and
    // below become null.
    if (ValueComparison::isNil(value) || depth > kMaxDepth)
        return QJSValue(QJSValue::NullValue);
    if (KeyValueCoding *object = KeyValue::object(value))
        return proxyFor(object, m_registry.classForObject(*object), access, false);
    if (ValueComparison::isDecimal(value))
        return QJSValue(value.value<Decimal>().toDouble());
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return QJSValue(value.toString());
    case QMetaType::Bool:
        return QJSValue(value.toBool());
    case QMetaType::Double:
    case QMetaType::Float:
        return QJSValue(value.toDouble());
    // A QDateTime becomes a script Date through the engine's own conversion.
    case QMetaType::QDateTime:
        return m_engine.toScriptValue(value.toDateTime());
    default:
        break;
    }
    // Every remaining number passes through toLongLong and then double, so a fraction is cut off
    // and an integer beyond 2^53 in magnitude becomes the nearest double.
    if (KeyValue::isNumber(value))
        return QJSValue(double(value.toLongLong()));
    // A QStringList is read through toList, so its elements become strings in a new script array;
    // the array is a copy, and script writes to it change no data.
    if (value.metaType() == QMetaType::fromType<QVariantList>()
        || value.metaType() == QMetaType::fromType<QStringList>()) {
        const QVariantList list = value.toList();
        QJSValue array = m_engine.newArray(uint(list.size()));
        for (qsizetype i = 0; i < list.size(); ++i)
            array.setProperty(quint32(i), toScript(list.at(i), access, depth + 1));
        return array;
    }
    // Properties are added in QVariantMap's sorted key order, each value converted one level
    // deeper.
    if (value.metaType() == QMetaType::fromType<QVariantMap>()) {
        const QVariantMap map = value.toMap();
        QJSValue record = m_engine.newObject();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            record.setProperty(it.key(), toScript(it.value(), access, depth + 1));
        return record;
    }
    // Anything else is left to the engine's generic conversion.
    return m_engine.toScriptValue(value);
}

QVariant ScriptBridge::fromScript(const QJSValue &value) const
{
    return fromScript(value, 0);
}

// The order of tests matters: callables are tested before objects, so functions become empty
// values rather than records; arrays come before plain objects, and proxies before the QObject and
// variant test.
QVariant ScriptBridge::fromScript(const QJSValue &value, int depth) const
{
    if (value.isUndefined() || value.isNull() || value.isCallable() || depth > kMaxDepth)
        return {};
    if (value.isBool())
        return value.toBool();
    if (value.isNumber()) {
        const double number = value.toNumber();
        // Integral finite numbers within ±2^53 become qint64, so 3.0 becomes 3 while 2.5 stays a
        // double; NaN, infinities and larger magnitudes stay doubles.
        if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) <= kMaxExactInteger)
            return qint64(number);
        return number;
    }
    if (value.isString())
        return value.toString();
    if (value.isDate())
        return value.toDateTime().toUTC();
    // An Error becomes its string form, its name followed by its message.
    if (value.isError())
        return value.toString();
    if (value.isArray()) {
        QVariantList list;
        // Elements are fetched by index up to length, so holes read as undefined and become empty
        // values.
        const int length = value.property(QStringLiteral("length")).toInt();
        list.reserve(length);
        for (int i = 0; i < length; ++i)
            list.append(fromScript(value.property(quint32(i)), depth + 1));
        return list;
    }
    if (value.isObject()) {
        // unwrap answers -1 for anything that is not one of the factory's proxies; handles start
        // at 1, so any value of 0 or more names a proxy.
        const int handle = m_unwrap.call({ value }).toInt();
        if (handle >= 0) {
            // A handle that is no longer in the table gives an empty value instead of an object.
            const Handle *found = handleFor(handle);
            return found ? KeyValue::fromObject(found->object) : QVariant();
        }
        if (value.isQObject() || value.isVariant())
            return value.toVariant();
        // Any other object is copied as a record of its own properties, each converted one level
        // deeper.
        QVariantMap record;
        QJSValueIterator it(value);
        while (it.hasNext()) {
            it.next();
            record.insert(it.name(), fromScript(it.value(), depth + 1));
        }
        return record;
    }
    return value.toVariant();
}

// Only pinned handles survive; a script that still holds an unpinned proxy keeps the proxy itself,
// but its handle is gone, so its next get, set or call throws through checkedHandle.
void ScriptBridge::forgetObjects()
{
    forgetHandles([](const Handle &handle) { return !handle.pinned; });
}

// Matches by address alone, across every access and class, so pinned handles of the object go as
// well.
void ScriptBridge::forgetObject(const KeyValueCoding &object)
{
    forgetHandles([&object](const Handle &handle) { return handle.object == &object; });
}

// Removes the dropped entries from m_handles while collecting every kept handle number into a
// script array, then passes that array to the factory's forget, which rebuilds its maps from those
// handles only.
void ScriptBridge::forgetHandles(const std::function<bool(const Handle &)> &drop)
{
    QJSValue kept = m_engine.newArray();
    quint32 index = 0;
    for (auto it = m_handles.begin(); it != m_handles.end();) {
        if (drop(*it)) {
            const QPair<const void *, int> key(it->object, int(it->access));
            // m_handleByObject holds only the newest handle for an object and access, while a
            // pinned object with its own class may also own older ones; the entry is removed only
            // when it points at this handle, so dropping an older handle leaves the newer look-up
            // in place.
            if (m_handleByObject.value(key) == it.key())
                m_handleByObject.remove(key);
            it = m_handles.erase(it);
        } else {
            kept.setProperty(index++, it.key());
            ++it;
        }
    }
    // Called even when nothing was dropped; the factory skips kept handles it never made a proxy
    // for.
    m_forget.call({ kept });
}

// For example, an unpinned read of an object hands out handle 5; a later toPinnedScript with the
// same registered class pointer reuses 5 and pins it, while toScript with a different class
// creates handle 6 and makes it the look-up entry.
QJSValue ScriptBridge::proxyFor(KeyValueCoding *object, std::shared_ptr<const ScriptClass> scriptClass,
                                ScriptAccess access, bool pinned)
{
    const QPair<const void *, int> key(object, int(access));
    // 0 means no handle, since handle numbers start at 1.
    int handle = m_handleByObject.value(key, 0);
    // operator[] relies on every handle named in m_handleByObject also being in m_handles;
    // forgetHandles keeps this by removing a look-up entry together with its handle.
    Handle *existing = handle ? &m_handles[handle] : nullptr;
    if (existing && (!pinned || existing->scriptClass == scriptClass)) {
        // An unpinned request never unpins a handle that is already pinned.
        existing->pinned = existing->pinned || pinned;
    } else {
        // A pinned object with a vocabulary of its own gets its own handle.
        handle = m_nextHandle++;
        m_handles.insert(handle, Handle { object, std::move(scriptClass), access, pinned });
        m_handleByObject.insert(key, handle);
    }
    // make returns the proxy it already built for a handle, so within one handle a script sees one
    // and the same object.
    return m_make.call({ handle });
}

const ScriptBridge::Handle *ScriptBridge::handleFor(int handle) const
{
    const auto found = m_handles.constFind(handle);
    return found == m_handles.cend() ? nullptr : &found.value();
}

// Sets a script error and still returns null, so every caller checks the result and returns at
// once.
const ScriptBridge::Handle *ScriptBridge::checkedHandle(int handle)
{
    const Handle *found = handleFor(handle);
    if (!found)
        throwError(tr("The object is no longer available to scripts."));
    return found;
}

// A handle without a class describes itself as "object".
QString ScriptBridge::className(const Handle &handle) const
{
    return handle.scriptClass ? handle.scriptClass->className() : QStringLiteral("object");
}

// The error is set on the engine and no C++ exception is thrown, so callers return on their own
// after calling this.
void ScriptBridge::throwError(const QString &message)
{
    m_engine.throwError(QJSValue::TypeError, message);
}

// An unknown name, or a handle without a class, answers undefined without an error, so scripts can
// probe for properties; only a forgotten handle throws.
QJSValue ScriptBridge::get(int handle, const QString &name)
{
    const Handle *found = checkedHandle(handle);
    if (!found || !found->scriptClass)
        return QJSValue(QJSValue::UndefinedValue);
    const ScriptKey *key = found->scriptClass->keyForScriptName(name);
    if (!key)
        return QJSValue(QJSValue::UndefinedValue);
    // Copies before the call: the value may reach scripts that change the handle table.
    KeyValueCoding *object = found->object;
    const ScriptAccess access = found->access;
    try {
        // The key may be a key path; the result keeps the handle's access, so read-only access
        // spreads to every object reached from here.
        return toScript(object->valueForKeyPath(key->key), access);
    } catch (const std::exception &exception) {
        throwError(QString::fromUtf8(exception.what()));
    }
    return QJSValue(QJSValue::UndefinedValue);
}

// Non-stored objects and keys that are neither an attribute nor a relationship always pass. A
// to-many relationship is always refused; for an attribute or a to-one relationship, nil passes
// only when it is optional. An attribute's value must coerce to a valid value that is not NaN, and
// a to-one value must be a ManagedObject of the same context whose entity is a kind of the
// destination.
QString ScriptBridge::refusalOfStoredValue(const KeyValueCoding &object, const QString &key, const QString &name,
                                           const QVariant &value)
{
    // The object store answers a value it cannot take with a warning in the log and keeps the old one; a
    // missing mandatory value only fails the next save, which would then keep every change of the
    // database from being saved. The script is told at once instead.
    const auto *stored = dynamic_cast<const ManagedObject *>(&object);
    if (!stored)
        return {};
    const EntityDescription &entity = stored->entity();
    if (const AttributeDescription *attribute = entity.attribute(key)) {
        if (ValueComparison::isNil(value))
            return attribute->optional ? QString() : tr("'%1' needs a value.").arg(name);
        const QVariant coerced = attribute->coerced(value);
        if (!coerced.isValid() || isNotANumber(coerced))
            return tr("'%1' cannot take the value '%2'.").arg(name, value.toString());
        return {};
    }
    if (const RelationshipDescription *relationship = entity.relationship(key)) {
        if (relationship->toMany)
            return tr("'%1' cannot be set as a whole.").arg(name);
        if (ValueComparison::isNil(value))
            return relationship->optional ? QString() : tr("'%1' needs a value.").arg(name);
        const ManagedObject *destination = ManagedObject::fromVariant(value);
        if (!destination || destination->managedObjectContext() != stored->managedObjectContext()
            || !destination->entity().isKindOf(relationship->destination))
            return tr("'%1' takes an object of the kind %2 of the same database.")
                .arg(name, relationship->destination->name());
    }
    return {};
}

// The checks run in this order: missing key, read-only access, read-only key, lock of the object,
// the entity's rules, then locked objects inside the new value. setValueForKey is reached only
// when all pass, and it is given the key, not the script name.
void ScriptBridge::set(int handle, const QString &name, const QJSValue &value)
{
    const Handle *found = checkedHandle(handle);
    if (!found)
        return;
    const QString owner = className(*found);
    const ScriptKey *key = found->scriptClass ? found->scriptClass->keyForScriptName(name) : nullptr;
    if (!key) {
        throwError(tr("%1 has no property '%2' that scripts may set.").arg(owner, name));
        return;
    }
    if (found->access == ScriptAccess::ReadOnly) {
        // %1 is the class and %2 the property name; the text puts the name first.
        throwError(tr("Scripts in layouts only read data: '%2' of %1 cannot be set.").arg(owner, name));
        return;
    }
    if (key->kind == ScriptKey::Kind::ReadOnly) {
        throwError(tr("'%2' of %1 is read-only.").arg(owner, name));
        return;
    }
    KeyValueCoding *object = found->object;
    try {
        // isLocked reads key paths of the object and may throw, so it sits inside the try.
        if (found->scriptClass->isLocked(*object)) {
            throwError(tr("%1 is locked: scripts cannot change it.").arg(owner));
            return;
        }
        // A proxy in the value converts back to its object, which refusalOfLockedValue then
        // checks, so a locked object cannot be linked from this side.
        const QVariant converted = fromScript(value);
        if (const QString refusal = refusalOfStoredValue(*object, key->key, name, converted); !refusal.isNull()) {
            throwError(tr("%1: %2").arg(owner, refusal));
            return;
        }
        if (const QString refusal = refusalOfLockedValue(converted); !refusal.isNull()) {
            throwError(refusal);
            return;
        }
        object->setValueForKey(converted, key->key);
    } catch (const std::exception &exception) {
        throwError(QString::fromUtf8(exception.what()));
    }
}

// An operation in the class table wins; a class key of the same name hides any accessor; only then
// is ScriptAccessors asked.
std::optional<ScriptAccessor> ScriptBridge::operationFor(const Handle &handle, const QString &name) const
{
    if (!handle.scriptClass)
        return std::nullopt;
    if (const ScriptOperation *operation = handle.scriptClass->operationForScriptName(name))
        return ScriptAccessor { *operation, {} };
    // A key of the class is a property; its accessor of the same name does not hide it.
    if (handle.scriptClass->keyForScriptName(name))
        return std::nullopt;
    return ScriptAccessors::accessorFor(*handle.object, name);
}

// Checks the value itself or, for a QVariantList, each element one level deep, using each object's
// registered class. The first locked object gives the message, so for three objects whose second
// is locked, the message names the second one's class. Non-objects, and objects without a
// registered class, pass.
QString ScriptBridge::refusalOfLockedValue(const QVariant &value) const
{
    const auto refusal = [&](const KeyValueCoding *object) -> QString {
        if (!object)
            return {};
        const std::shared_ptr<const ScriptClass> scriptClass = m_registry.classForObject(*object);
        return scriptClass && scriptClass->isLocked(*object)
            ? tr("%1 is locked: scripts cannot change it.").arg(scriptClass->className())
            : QString();
    };
    if (value.metaType() == QMetaType::fromType<QVariantList>()) {
        for (const QVariant &element : value.toList()) {
            if (const QString found = refusal(KeyValue::object(element)); !found.isNull())
                return found;
        }
        return {};
    }
    return refusal(KeyValue::object(value));
}

// Backs the proxy's "in" test: true for a key of the class or for any operation, accessors
// included.
bool ScriptBridge::has(int handle, const QString &name) const
{
    const Handle *found = handleFor(handle);
    return found && found->scriptClass && (found->scriptClass->keyForScriptName(name) || operationFor(*found, name));
}

// The proxy's get handler asks this first, so a name that is an operation always yields a function
// and is never read as a property.
bool ScriptBridge::isOperation(int handle, const QString &name) const
{
    const Handle *found = handleFor(handle);
    return found && operationFor(*found, name).has_value();
}

// Read once, when make builds the proxy's target, so the keys listed for a proxy are fixed for its
// lifetime.
QStringList ScriptBridge::keys(int handle) const
{
    const Handle *found = handleFor(handle);
    return found && found->scriptClass ? found->scriptClass->scriptKeyNames() : QStringList();
}

// Checks come in this order: unknown name, a changing operation under read-only access, lock of
// the object, locked objects among the arguments, then, for accessors that set a key, identity
// keys and the entity's rules. Reading operations skip every lock test.
QJSValue ScriptBridge::call(int handle, const QString &name, const QJSValue &arguments)
{
    const Handle *found = checkedHandle(handle);
    if (!found)
        return QJSValue(QJSValue::UndefinedValue);
    const QString owner = className(*found);
    const std::optional<ScriptAccessor> operation = operationFor(*found, name);
    if (!operation) {
        throwError(tr("%1 has no method '%2'.").arg(owner, name));
        return QJSValue(QJSValue::UndefinedValue);
    }
    // Copies: the operation may run scripts or hand out objects, which changes the handle table.
    KeyValueCoding *object = found->object;
    const ScriptAccess access = found->access;
    const std::shared_ptr<const ScriptClass> scriptClass = found->scriptClass;
    const bool changes = operation->operation.effect == ScriptOperation::Effect::Changes;
    if (changes && access == ScriptAccess::ReadOnly) {
        throwError(tr("Scripts in layouts only read data: '%2' of %1 cannot be called.").arg(owner, name));
        return QJSValue(QJSValue::UndefinedValue);
    }
    try {
        if (changes && scriptClass->isLocked(*object)) {
            throwError(tr("%1 is locked: scripts cannot change it.").arg(owner));
            return QJSValue(QJSValue::UndefinedValue);
        }
        // The proxy passes its arguments as a script array, so this is the list of converted
        // arguments.
        const QVariantList list = fromScript(arguments).toList();
        if (changes) {
            // Handing a locked object to a change would change it too (an edge has two ends).
            for (const QVariant &argument : list) {
                if (const QString refusal = refusalOfLockedValue(argument); !refusal.isNull()) {
                    throwError(refusal);
                    return QJSValue(QJSValue::UndefinedValue);
                }
            }
        }
        if (!operation->setsKey.isEmpty()) {
            // setsKey comes from an accessor and so escapes ScriptClass's read-only marking of
            // identity keys; it is refused here instead.
            if (ScriptClass::identityKeys().contains(operation->setsKey)) {
                throwError(tr("'%2' of %1 is read-only.").arg(owner, operation->setsKey));
                return QJSValue(QJSValue::UndefinedValue);
            }
            const QString refusal
                = refusalOfStoredValue(*object, operation->setsKey, operation->setsKey, list.value(0));
            if (!refusal.isNull()) {
                throwError(tr("%1: %2").arg(owner, refusal));
                return QJSValue(QJSValue::UndefinedValue);
            }
        }
        // The result keeps the handle's access, like a property read.
        return toScript(operation->operation.function(*object, list), access);
    } catch (const std::exception &exception) {
        throwError(QString::fromUtf8(exception.what()));
    }
    return QJSValue(QJSValue::UndefinedValue);
}

// Used by toString and by the messages of the proxy's traps; an unknown handle still answers
// "[object object]" without throwing.
QString ScriptBridge::describe(int handle) const
{
    const Handle *found = handleFor(handle);
    return QStringLiteral("[object %1]").arg(found ? className(*found) : QStringLiteral("object"));
}
