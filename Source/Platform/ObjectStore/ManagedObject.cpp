/*
 * Holds one object's property values in slots and answers key-value reads and writes on them. A
 * fault gets no slots until first use. A partly read fault holds only some values, packed in index
 * order and spread out by fullSlots. A to-one slot may hold a StoredKey, which the context turns
 * into an object when the slot is read. Writes go to ObjectGraph. Change tracking compares slots
 * with m_committed, the copy of the saved values, but only at indexes marked in m_changedSlots.
 */
#include "Platform/ObjectStore/ManagedObject.h"

#include "Platform/Core/Assert.h"
#include "Platform/KeyValue/ValueComparison.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ObjectGraph.h"
#include "Platform/ObjectStore/SqliteStore.h"

#include <QSet>

#include <bit>

#include <typeinfo>
#include <vector>

namespace {

// To-many values compare as sets: order is ignored and duplicates collapse.
QSet<const ManagedObject *> memberSet(const QVariant &list)
{
    QSet<const ManagedObject *> members;
    for (const QVariant &element : list.toList())
        members.insert(ManagedObject::fromVariant(element));
    return members;
}

} // namespace

ManagedObject::ManagedObject() = default;

ManagedObject::~ManagedObject() = default;

bool ManagedObject::isInserted() const
{
    return has(Inserted) && !has(Deleted) && !has(Invalid);
}

bool ManagedObject::isDeleted() const
{
    return has(Deleted) && !has(Invalid);
}

bool ManagedObject::isValid() const
{
    return !has(Invalid);
}

// Dirty only means some value may differ. The loop confirms that one really does, so setting a
// value back to its saved value makes the object no longer updated.
bool ManagedObject::isUpdated() const
{
    if (has(Inserted) || has(Deleted) || has(Invalid) || !has(Dirty) || !m_committed)
        return false;
    for (int index = 0; index < m_entity->propertyCount(); ++index) {
        if (storedValueDiffers(index))
            return true;
    }
    return false;
}

// Only indexes noted as changed are compared. An unread to-many list on either side counts as
// unchanged. To-one values compare by object identity.
bool ManagedObject::storedValueDiffers(int index) const
{
    if (!m_committed || !slotMayDiffer(index))
        return false;
    const AttributeDescription *attribute = m_entity->attributeAt(index);
    if (attribute && attribute->transient)
        return false;
    const QVariant &current = slotAt(index);
    const QVariant &saved = (*m_committed)[std::size_t(index)];
    if (!attribute) {
        const RelationshipDescription *relationship = m_entity->relationshipAt(index);
        if (relationship->toMany) {
            if (!current.isValid() || !saved.isValid())
                return false;
            return memberSet(current) != memberSet(saved);
        }
        return fromVariant(current) != fromVariant(saved);
    }
    if (!current.isValid() || !saved.isValid())
        return current.isValid() != saved.isValid();
    // A value with another meta type counts as a change even where ValueComparison would find the
    // two equal, for example int 1 against qlonglong 1.
    return current.metaType() != saved.metaType() || !ValueComparison::isEqual(current, saved);
}

PropertySlots &ManagedObject::propertySlots() const
{
    fullSlots();
    makeObjectsOfHeldKeys();
    return m_values;
}

// Expands a partly read fault in place. With m_partlyRead 0b1010 and two held values, countr_zero
// yields indexes 1 then 3, so m_values[0] moves to all[1] and m_values[1] to all[3]. A fault never
// read simply gets empty slots.
PropertySlots &ManagedObject::fullSlots() const
{
    const std::size_t count = m_entity ? std::size_t(m_entity->propertyCount()) : 0;
    if (m_values.size() != count) {
        AMBREL_ASSERT(m_values.size() == std::size_t(std::popcount(m_partlyRead)), "a slot per value read");
        PropertySlots all(count);
        std::size_t next = 0;
        for (quint64 read = m_partlyRead; read != 0; read &= read - 1)
            all[std::size_t(std::countr_zero(read))] = std::move(m_values[next++]);
        m_values = std::move(all);
    }
    return m_values;
}

QVariant &ManagedObject::slotAt(int index) const
{
    QVariant &slot = fullSlots()[std::size_t(index)];
    // The object made for a held key replaces the key in its slot, so the context is asked only
    // once per slot.
    if (const StoredKey *key = has(KeysHeld) ? heldKey(slot) : nullptr)
        slot = m_context->objectForHeldKey(*this, index, *key);
    return slot;
}

QVariant *ManagedObject::heldSlot(int index) const
{
    if (m_values.size() == std::size_t(m_entity->propertyCount()))
        return &m_values[std::size_t(index)];
    if (!holdsPartlyRead(index))
        return nullptr;
    // The values read come in the order of their indexes: this one's follows those of lower indexes.
    return &m_values[std::size_t(std::popcount(m_partlyRead & ((quint64(1) << index) - 1)))];
}

const StoredKey *ManagedObject::heldKey(const QVariant &slot)
{
    return slot.metaType() == QMetaType::fromType<StoredKey>() ? static_cast<const StoredKey *>(slot.constData())
                                                              : nullptr;
}

void ManagedObject::makeObjectsOfHeldKeys() const
{
    if (!has(KeysHeld))
        return;
    // Cleared first: making an object never asks this one's slots, but a hook of a made object might.
    const_cast<ManagedObject *>(this)->set(KeysHeld, false);
    // Only to-one slots hold keys. Slots that heldSlot does not hold are skipped.
    for (int index = m_entity->attributeCount(); index < m_entity->propertyCount(); ++index) {
        QVariant *slot = heldSlot(index);
        if (const StoredKey *key = slot ? heldKey(*slot) : nullptr)
            *slot = m_context->objectForHeldKey(*this, index, *key);
    }
}

QVariant &ManagedObject::readSlot(int index) const
{
    // A value a partly read fault holds is answered without reading the row. Any other value loads
    // the row first.
    if (!holdsPartlyRead(index)) {
        ensureLoaded();
        return slotAt(index);
    }
    QVariant &slot = *heldSlot(index);
    if (const StoredKey *key = has(KeysHeld) ? heldKey(slot) : nullptr)
        slot = m_context->objectForHeldKey(*this, index, *key);
    return slot;
}

bool ManagedObject::dropPartlyRead()
{
    if (!isPartlyRead())
        return false;
    m_values = PropertySlots();
    m_partlyRead = 0;
    set(KeysHeld, false);
    return true;
}

void ManagedObject::ensureLoaded() const
{
    // Does nothing for a loaded object, an invalid one, or one without a context.
    if (!has(Loaded) && !has(Invalid) && m_context)
        m_context->fulfill(this);
}

QVariantList ManagedObject::toMany(int index) const
{
    ensureLoaded();
    // A null slot means the list was never read. The slot is looked up again afterwards rather
    // than held across loadToMany. An invalid object answers an empty list.
    if (!fullSlots()[std::size_t(index)].isValid() && m_context && !has(Invalid))
        m_context->loadToMany(this, index);
    return fullSlots()[std::size_t(index)].toList();
}

int ManagedObject::checkedIndex(const QString &key) const
{
    return m_entity ? m_entity->propertyIndex(key) : -1;
}

QVariantMap ManagedObject::changedValues() const
{
    QVariantMap changes;
    if (has(Invalid))
        return changes;
    ensureLoaded();
    const bool inserted = has(Inserted);
    for (int index = 0; index < m_entity->propertyCount(); ++index) {
        const AttributeDescription *attribute = m_entity->attributeAt(index);
        if (attribute && attribute->transient)
            continue;
        const QVariant &current = propertySlots()[std::size_t(index)];
        // For a new object every set value counts, except an empty list. A new object with name
        // "A" and an empty to-many reports only name.
        if (inserted) {
            const bool set = current.isValid()
                && !(current.metaType() == QMetaType::fromType<QVariantList>() && current.toList().isEmpty());
            if (set)
                changes.insert(attribute ? attribute->name : m_entity->relationshipAt(index)->name, current);
        } else if (storedValueDiffers(index)) {
            changes.insert(attribute ? attribute->name : m_entity->relationshipAt(index)->name, current);
        }
    }
    return changes;
}

QVariantMap ManagedObject::committedValuesForKeys(const QStringList &keys) const
{
    QVariantMap values;
    // A new object never saved has no saved values. Without m_committed, the current slots are the
    // saved ones.
    if (has(Inserted) && !m_committed)
        return values;
    ensureLoaded();
    const PropertySlots &saved = m_committed ? *m_committed : propertySlots();
    for (int index = 0; index < m_entity->propertyCount(); ++index) {
        const AttributeDescription *attribute = m_entity->attributeAt(index);
        if (attribute && attribute->transient)
            continue;
        const QString name = attribute ? attribute->name : m_entity->relationshipAt(index)->name;
        // An empty key list selects every stored key.
        if (!keys.isEmpty() && !keys.contains(name))
            continue;
        if (!attribute && m_entity->relationshipAt(index)->toMany && !saved[std::size_t(index)].isValid())
            toMany(index);
        values.insert(name, saved[std::size_t(index)]);
    }
    return values;
}

QVariant ManagedObject::valueForKey(const QString &key) const
{
    const int index = checkedIndex(key);
    if (index < 0)
        return valueForUndefinedKey(key);
    return primitiveValueAt(index);
}

void ManagedObject::setValueForUndefinedKey(const QVariant &value, const QString &key)
{
    Q_UNUSED(value);
    const QString text = QStringLiteral("A %1 has no key \"%2\"; the value set for it is dropped")
                             .arg(m_entity ? m_entity->name() : QStringLiteral("stored object"), key);
    qWarning("%s", qPrintable(text));
    // Tests fail here, while other builds only warn and drop the value.
    AMBREL_ASSERT_IN_TESTS(false, text.toStdString());
}

void ManagedObject::setValueForKey(const QVariant &value, const QString &key)
{
    const int index = checkedIndex(key);
    if (index < 0) {
        setValueForUndefinedKey(value, key);
        return;
    }
    if (m_entity->attributeAt(index)) {
        ObjectGraph::setAttribute(*this, index, value);
        return;
    }
    // A relationship takes objects (a list of them for to-many) or null; anything else would silently
    // clear it, so it is refused.
    const RelationshipDescription *relationship = m_entity->relationshipAt(index);
    if (!relationship->toMany) {
        ManagedObject *destination = fromVariant(value);
        if (destination || !value.isValid())
            ObjectGraph::setToOne(*this, index, destination);
        else
            qWarning("\"%s\" of a %s takes an object, not %s", qPrintable(key), qPrintable(m_entity->name()),
                     value.metaType().name());
        return;
    }
    // A null value is let through, and it clears the to-many.
    if (value.isValid() && value.metaType() != QMetaType::fromType<QVariantList>()) {
        qWarning("\"%s\" of a %s takes a list of objects, not %s", qPrintable(key), qPrintable(m_entity->name()),
                 value.metaType().name());
        return;
    }
    QList<ManagedObject *> destinations;
    for (const QVariant &element : value.toList()) {
        // Elements that are not stored objects are left out without a warning.
        if (ManagedObject *destination = fromVariant(element))
            destinations.append(destination);
    }
    ObjectGraph::setToMany(*this, index, destinations);
}

void ManagedObject::addObject(const QString &key, ManagedObject *object)
{
    const int index = checkedIndex(key);
    // An unknown key is ignored silently, unlike in setValueForKey.
    if (index >= 0)
        ObjectGraph::addToMany(*this, index, object);
}

void ManagedObject::removeObject(const QString &key, ManagedObject *object)
{
    const int index = checkedIndex(key);
    if (index >= 0)
        ObjectGraph::removeFromToMany(*this, index, object);
}

ManagedObject *ManagedObject::relatedObject(const QString &key) const
{
    return fromVariant(valueForKey(key));
}

QList<ManagedObject *> ManagedObject::relatedObjects(const QString &key) const
{
    QList<ManagedObject *> objects;
    for (const QVariant &element : valueForKey(key).toList()) {
        if (ManagedObject *object = fromVariant(element))
            objects.append(object);
    }
    return objects;
}

ManagedObject *ManagedObject::fromVariant(const QVariant &value)
{
    KeyValueCoding *object = KeyValue::object(value);
    if (!object)
        return nullptr;
    // dynamic_cast walks the class hierarchy on every call, and every relationship value read goes through
    // here. Where the ManagedObject part lies follows from the object's class and from which of its parts
    // the value points at, so it is learned once per class (and thread) and then only added.
    struct Known
    {
        const std::type_info *type;
        std::ptrdiff_t part;
        std::ptrdiff_t managed; // -1: no ManagedObject
    };
    thread_local std::vector<Known> known;
    const std::type_info *type = &typeid(*object);
    // The cache is keyed by class and by the offset of the pointed part from the complete object,
    // since with multiple bases one class can be reached through parts at different offsets. For
    // part 16 with ManagedObject at offset 0, later hits return the complete object plus 0. A
    // class without ManagedObject stores -1 and answers null.
    char *complete = static_cast<char *>(dynamic_cast<void *>(object));
    const std::ptrdiff_t part = reinterpret_cast<char *>(object) - complete;
    for (const Known &entry : known) {
        if (entry.type == type && entry.part == part)
            return entry.managed < 0 ? nullptr : reinterpret_cast<ManagedObject *>(complete + entry.managed);
    }
    auto *managed = dynamic_cast<ManagedObject *>(object);
    known.push_back({ type, part, managed ? reinterpret_cast<char *>(managed) - complete : -1 });
    return managed;
}

QVariant ManagedObject::primitiveValue(const QString &key) const
{
    const int index = checkedIndex(key);
    return index < 0 ? QVariant() : primitiveValueAt(index);
}

QVariant ManagedObject::primitiveValueAt(int index) const
{
    const RelationshipDescription *relationship = m_entity->relationshipAt(index);
    // A to-many value is loaded through toMany. Any other value is read from its slot.
    if (relationship && relationship->toMany)
        return toMany(index);
    return readSlot(index);
}

const QVariant *ManagedObject::storedValueInPlace(const QString &key) const
{
    const int index = checkedIndex(key);
    if (index < 0)
        return nullptr;
    const RelationshipDescription *relationship = m_entity->relationshipAt(index);
    // A to-many list is built on request rather than kept as one slot value, so no pointer is
    // answered for it.
    if (relationship && relationship->toMany)
        return nullptr;
    return &readSlot(index);
}

void ManagedObject::setPrimitiveValue(const QVariant &value, const QString &key)
{
    const int index = checkedIndex(key);
    if (index >= 0)
        ObjectGraph::setPrimitive(*this, index, value);
}

std::optional<QVariant> ManagedObject::loadedValue(const QString &key) const
{
    return loadedValueAt(checkedIndex(key));
}

std::optional<QVariant> ManagedObject::loadedValueAt(int index) const
{
    // Unknown indexes and faults answer nothing rather than read the store.
    if (!m_entity || index < 0 || index >= m_entity->propertyCount() || !has(Loaded))
        return std::nullopt;
    const QVariant &value = slotAt(index);
    const RelationshipDescription *relationship = m_entity->relationshipAt(index);
    // An unread to-many answers nothing, which tells it apart from an empty list.
    if (relationship && relationship->toMany && !value.isValid())
        return std::nullopt;
    return value;
}

void ManagedObject::invalidateDependentValue(int) { }

bool ManagedObject::answersStoredKeyItself(const QString &) const
{
    return false;
}

// The default answers mean the class cannot help: an empty QueryEquivalent carries a null
// predicate, and rowsUnsavedChangesReach answers no rows.
ManagedObject::QueryEquivalent ManagedObject::queryEquivalent(const ComparisonPredicate &) const
{
    return {};
}

std::optional<QSet<qint64>> ManagedObject::rowsUnsavedChangesReach(ManagedObjectContext &) const
{
    return std::nullopt;
}

// The lifecycle hooks are empty, so subclasses override only the ones they need.
void ManagedObject::awakeFromInsert() { }
void ManagedObject::awakeFromFetch() { }
void ManagedObject::willSave() { }
void ManagedObject::didSave() { }
void ManagedObject::prepareForDeletion() { }
void ManagedObject::awakeFromUndo() { }
void ManagedObject::willTurnIntoFault() { }

void ManagedObject::observeValueForKeyPath(const QString &, KeyValueObservable *, const KeyValueChange &, void *) { }
