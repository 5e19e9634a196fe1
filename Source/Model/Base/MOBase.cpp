/*
 * Implements the shared behaviour of entity objects. Derived properties are served by
 * derivedValue, which looks each name up in the class's description and, for cached ones, compares
 * a per-object slot's generation with the context's dependency index before recomputing through
 * updateValueForDerivedProperty. invalidateDependentValue marks a slot stale, and the lifecycle
 * hooks drop every slot on insert, fetch, undo and faulting. Key-value reads and writes first
 * consult the class's computed-key table, then derived properties and the "AsCurrency" suffix, and
 * only then the inherited handling. setValueWithUndo wraps a change and its follow-up work into
 * one undo step, and the typed accessors share readValue, which reads a stored slot in place when
 * it can.
 */
#include "Model/Base/MOBase.h"

#include "Model/Derived/INKeptAmounts.h"
#include "Model/Derived/INKeptBalance.h"
#include "Model/Derived/INKeptStock.h"

#include "Additions/DecimalAdditions.h"
#include "Model/Derived/INComputedKeyTable.h"
#include "Model/Derived/INDerivedDependencies.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Links/INMultiplierProxy.h"
#include "Model/Parameters/ContextParameters.h"
#include "Model/Scripting/ScriptingObjectModel.h"
#include "Model/Sync/ContextSync.h"
#include "Platform/Foundation/DecimalFormatter.h"
#include "Platform/KeyValue/ValueComparison.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectHold.h"
#include "Platform/Predicates/ComparisonPredicate.h"
#include "Platform/Predicates/CompoundPredicate.h"
#include "Platform/Undo/UndoManager.h"

#include <QMimeData>

// The suffix checks below require the key to be strictly longer than this suffix, so a key that is
// just "AsCurrency" goes to the inherited handling.
const QString MOBase::kCurrencySuffix = QStringLiteral("AsCurrency");

MOBase::MOBase() = default;

MOBase::~MOBase() = default;

QString MOBase::uniqueID() const
{
    QString id = storedUniqueID();
    // An id is obtained only when none is stored and the object is valid and in a context;
    // otherwise the stored (possibly empty) text is returned.
    if (id.isEmpty() && isValid() && managedObjectContext()) {
        ContextSync::obtainUniqueIDsForObjects({ const_cast<MOBase *>(this) });
        id = storedUniqueID();
    }
    return id;
}

void MOBase::willSave()
{
    // The kept-value updates run before the inherited willSave, so it sees the object as they
    // leave it.
    INKeptAmounts::objectWillSave(*this);
    INKeptBalance::objectWillSave(*this);
    INKeptStock::objectWillSave(*this);
    SPManagedObject::willSave();
}

// --- Derived properties -------------------------------------------------------------------------------

void MOBase::declareDerivedProperties(INDerivedPropertyTable &) { }

const INDerivedEntityDescription &MOBase::derivedEntityDescription() const
{
    return INDerivedEntityDescription::entityDescriptionForClass<MOBase>(QStringLiteral("MOBase"));
}

const INDerivedEntityDescription &MOBase::description() const
{
    // The description is looked up once per object and remembered; the pointer is mutable because
    // this is a const reader.
    if (!m_description)
        m_description = &derivedEntityDescription();
    return *m_description;
}

QVariant MOBase::derivedValue(const QString &name) const
{
    const INDerivedPropertyDefinition *definition = description().definition(name);
    if (!definition)
        return {};
    // An uncached property is computed on every read and never gets a slot.
    if (!definition->isCached())
        return definition->compute ? definition->compute(*this) : QVariant();
    // A fault reads its values first: that sets up its slots, so nothing cached before survives it. A
    // partly read one computes from what it holds and reads the row only for a value it lacks; its
    // slots, set up when the row comes, let go of what was cached before.
    if (isFault() && (m_slotsCleared || !isPartlyRead()))
        (void)valueForKey(kUniqueIDKey);
    // Without generations for this object, the value is computed but not kept.
    const DependencyIndex::Generation *generations = INDerivedDependencies::generationsForObject(*this);
    if (!generations)
        return definition->compute ? definition->compute(*this) : QVariant();
    if (const Slot *slot = findSlot(definition->slot)) {
        // For example, a slot filled at generation 4 is returned only while the index still holds
        // 4 for that slot; once the index moves to 5, the value is computed again.
        if (slot->state == Slot::Fresh && slot->generation == generations[definition->slot])
            return slot->value;
    } else if (m_slotsCleared) {
        return {};
    }
    // Reached for a stale slot, a generation that moved on, or a property read for the first time.
    return updateValueForDerivedProperty(*definition);
}

void MOBase::setupDynamicDerivedProperties()
{
    m_slots.clear();
    // Both reset functions drop every slot; only the flag tells whether a missing slot means
    // "compute" (false) or "answer null" (true).
    m_slotsCleared = false;
}

void MOBase::clearDynamicDerivedProperties()
{
    m_slots.clear();
    m_slotsCleared = true;
}

QVariant MOBase::updateValueForDerivedProperty(const INDerivedPropertyDefinition &definition) const
{
    // The generation before computing: an input changing while it computes leaves the result stale.
    const DependencyIndex::Generation *generations
        = definition.isCached() ? INDerivedDependencies::generationsForObject(*this) : nullptr;
    // The generation is captured before computing: if an input changes during the computation, the
    // index moves past the stored generation and the next read recomputes.
    const quint64 generation = generations ? generations[definition.slot] : 0;
    QVariant value = definition.compute ? definition.compute(*this) : QVariant();
    if (generations) {
        // The slot is reused when present and appended otherwise, and only when generations exist,
        // matching the check in derivedValue.
        if (Slot *slot = findSlot(definition.slot))
            *slot = Slot { definition.slot, Slot::Fresh, generation, value };
        else
            m_slots.push_back(Slot { definition.slot, Slot::Fresh, generation, value });
    }
    return value;
}

void MOBase::invalidateDependentValue(int index)
{
    // Only a fresh slot turns stale; a property without a slot is already treated as stale.
    if (Slot *slot = findSlot(index); slot && slot->state == Slot::Fresh)
        slot->state = Slot::Stale;
}

MOBase::Slot *MOBase::findSlot(int index) const
{
    // A linear search, since m_slots holds only the properties read so far.
    for (Slot &slot : m_slots) {
        if (slot.index == index)
            return &slot;
    }
    return nullptr;
}

// --- Key-value coding ---------------------------------------------------------------------------------

const INComputedKeyTable *MOBase::computedKeys() const
{
    return nullptr;
}

QVariant MOBase::valueForKey(const QString &key) const
{
    if (const INComputedKeyTable *computed = computedKeys()) {
        // A stored key the table reads through its own getter bypasses the inherited lookup.
        if (const INComputedKeyTable::Key *stored = computed->storedRead(key))
            return stored->getter(*this);
    }
    return SPManagedObject::valueForKey(key);
}

bool MOBase::answersStoredKeyItself(const QString &key) const
{
    const INComputedKeyTable *computed = computedKeys();
    return computed && computed->storedRead(key);
}

ManagedObject::QueryEquivalent MOBase::queryEquivalent(const ComparisonPredicate &comparison) const
{
    using Op = ComparisonPredicate::Operator;
    const INComputedKeyTable *computed = computedKeys();
    const INComputedKeyTable::Key *key = computed ? computed->find(comparison.leftExpression()->keyPath()) : nullptr;
    const Op op = comparison.operatorType();
    // Any other operator, or a key without a whenTrue predicate, gets an empty equivalent.
    if (!key || !key->whenTrue || (op != Op::EqualTo && op != Op::NotEqualTo))
        return {};
    // The key is YES or NO, never nil: it equals YES (1) where the predicate holds, NO (0) elsewhere, and
    // anything else nowhere.
    const QVariant constant = comparison.rightExpression()->constantValue();
    // A constant that is neither YES nor NO matches no object. For example, "key == 2" becomes the
    // false predicate, and "key != 2" becomes its negation, which matches every object.
    PredicatePtr equal = Predicate::falsePredicate();
    if (ValueComparison::isEqual(constant, true))
        equal = key->whenTrue;
    else if (ValueComparison::isEqual(constant, false))
        equal = CompoundPredicate::notPredicate(key->whenTrue);
    // For != the equality predicate built above is negated.
    return { op == Op::EqualTo ? equal : CompoundPredicate::notPredicate(equal), true, {}, {}, {} };
}

void MOBase::setValueForKey(const QVariant &value, const QString &key)
{
    if (const INComputedKeyTable *computed = computedKeys()) {
        if (const INComputedKeyTable::Key *stored = computed->storedWrite(key)) {
            stored->setter(*this, value);
            return;
        }
    }
    SPManagedObject::setValueForKey(value, key);
}

QVariant MOBase::valueForUndefinedKey(const QString &key) const
{
    // The order decides which meaning wins: derived properties first, then computed keys, then the
    // currency suffix.
    if (description().definition(key))
        return derivedValue(key);
    if (const INComputedKeyTable *computed = computedKeys(); computed && computed->contains(key))
        return computed->value(*this, key);
    // For example, "totalAsCurrency" formats the value of "total"; a key ending in the suffix that
    // is not longer than it skips this branch.
    if (key.size() > kCurrencySuffix.size() && key.endsWith(kCurrencySuffix))
        return valueAsCurrency(key.chopped(kCurrencySuffix.size()));
    return SPManagedObject::valueForUndefinedKey(key);
}

void MOBase::setValueForUndefinedKey(const QVariant &value, const QString &key)
{
    if (const INComputedKeyTable *computed = computedKeys(); computed && computed->contains(key)) {
        // A computed key without a setter is read-only: writing it does nothing.
        if (const INComputedKeyTable::Key *computedKey = computed->find(key); computedKey->setter)
            computedKey->setter(*this, value);
        return;
    }
    SPManagedObject::setValueForUndefinedKey(value, key);
}

QVariant MOBase::valueAsCurrency(const QString &key) const
{
    // A new formatter is built for each call and owned here.
    const std::unique_ptr<DecimalFormatter> formatter = numberFormatter();
    if (!formatter)
        return {};
    const Decimal amount = DecimalAdditions::decimalFromValue(valueForKey(key));
    // An amount that converts to NaN answers null rather than formatted text.
    return amount.isNaN() ? QVariant() : QVariant(formatter->toString(amount));
}

QSet<QString> MOBase::keyPathsForValuesAffectingValueForKey(const QString &key) const
{
    if (const INDerivedPropertyDefinition *definition = description().definition(key))
        return QSet<QString>(definition->keyPaths.begin(), definition->keyPaths.end());
    if (const INComputedKeyTable *computed = computedKeys(); computed && computed->contains(key))
        return computed->keyPathsAffecting(key);
    if (key.size() > kCurrencySuffix.size() && key.endsWith(kCurrencySuffix))
        return { key.chopped(kCurrencySuffix.size()) };
    return SPManagedObject::keyPathsForValuesAffectingValueForKey(key);
}

std::unique_ptr<DecimalFormatter> MOBase::numberFormatter() const
{
    ManagedObjectContext *context = managedObjectContext();
    if (!context)
        return nullptr;
    // The "INDefaultCurrency" parameter counts only when it is an MOCurrency; any other object, or
    // none, gives no formatter.
    const auto *currency = dynamic_cast<const MOCurrency *>(KeyValue::object(
        ContextParameters::parameterObjectValueForName(*context, QStringLiteral("INDefaultCurrency"))));
    return currency ? currency->numberFormatter() : nullptr;
}

// --- Multiplied views ---------------------------------------------------------------------------------

INMultiplierProxy *MOBase::proxyWithMultiplier(const Decimal &multiplier) const
{
    // Few factors occur per object (its sign, its rate, zero), so a short list is searched.
    for (const auto &proxy : m_proxies) {
        // Factors are compared as decimals; each new factor is appended and its view kept for the
        // object's lifetime, so returned pointers stay valid.
        if (proxy->multiplier() == multiplier)
            return proxy.get();
    }
    // The view needs a non-const object, while this lookup is const.
    m_proxies.push_back(std::make_unique<INMultiplierProxy>(const_cast<MOBase &>(*this), multiplier));
    return m_proxies.back().get();
}

// --- Lifecycle ----------------------------------------------------------------------------------------

void MOBase::awakeFromInsert()
{
    SPManagedObject::awakeFromInsert();
    setupDynamicDerivedProperties();
}

void MOBase::awakeFromFetch()
{
    SPManagedObject::awakeFromFetch();
    setupDynamicDerivedProperties();
}

void MOBase::awakeFromUndo()
{
    // An undone deletion only resets the derived-property slots.
    setupDynamicDerivedProperties();
}

void MOBase::willTurnIntoFault()
{
    // Slots are cleared before faulting, so until the object is set up again a property without a
    // slot answers null (see derivedValue).
    clearDynamicDerivedProperties();
    SPManagedObject::willTurnIntoFault();
}

void MOBase::prepareForDeletion()
{
    if (ManagedObjectContext *context = managedObjectContext()) {
        if (UndoManager *undoManager = context->undoManager())
            undoManager->registerUndo(this, [this, held = ManagedObjectHold(this)] { awakeFromUndo(); });
    }
    SPManagedObject::prepareForDeletion();
}

// --- Pasteboard ---------------------------------------------------------------------------------------

QUrl MOBase::objectURL() const
{
    return QUrl(objectID().uriRepresentation());
}

void MOBase::writeToPasteboard(const QList<MOBase *> &objects, QMimeData &pasteboard)
{
    QList<QUrl> urls;
    for (const MOBase *object : objects) {
        // Null entries are skipped, so the URL list may be shorter than `objects`.
        if (object)
            urls.append(object->objectURL());
    }
    pasteboard.setUrls(urls);
}

// --- Deletion -----------------------------------------------------------------------------------------

bool MOBase::canDelete(Error *) const
{
    return true;
}

Error MOBase::validationErrorWithLocalizedDescription(const QString &description)
{
    QVariantMap userInfo;
    // A null description adds no description key to the user info; an empty but non-null one does.
    if (!description.isNull())
        userInfo.insert(Error::kDescriptionKey, description);
    return Error(Error::kValidationDomain, 0, description, userInfo);
}

// --- Undoable set -------------------------------------------------------------------------------------

void MOBase::setValueWithUndo(const QVariant &value, const QString &key, const UndoAction &undoAction,
                              const QVariant &undoArgument, const std::function<void()> &block)
{
    ManagedObjectContext *context = managedObjectContext();
    UndoManager *undoManager = context ? context->undoManager() : nullptr;
    // The pending changes are flushed around the change only to make it an undo step of its own; each
    // flush reports the context's changes to every listener, so where nothing registers (a sync, an
    // import) they are left to the next turn.
    const bool registers = undoManager && undoManager->isUndoRegistrationEnabled();
    if (registers) {
        // Flushing first keeps earlier pending changes out of this step, and turning registration
        // off keeps the set itself from being recorded on its own.
        context->processPendingChanges();
        undoManager->disableUndoRegistration();
    }
    willChangeValueForKey(key);
    setPrimitiveValue(value, key);
    didChangeValueForKey(key);
    if (block)
        block();
    if (registers) {
        // The second flush processes the change and the block's work while registration is still
        // off, so only the single action registered below is recorded for them.
        context->processPendingChanges();
        undoManager->enableUndoRegistration();
        // The step holds this object and an object given back as the old value (see releaseUnusedObjects).
        undoManager->registerUndo(this, [this, undoAction, undoArgument, held = ManagedObjectHold(this),
                                         heldArgument = ManagedObjectHold(ManagedObject::fromVariant(undoArgument))] {
            undoAction(*this, undoArgument);
        });
    }
}

void MOBase::setValueWithUndo(const QVariant &value, const QString &key, const UndoAction &undoAction,
                              const std::function<void()> &block)
{
    // The current value is read before the change, so undoing restores it.
    setValueWithUndo(value, key, undoAction, valueForKey(key), block);
}

// --- Script exposure defaults -------------------------------------------------------------------------

QStringList MOBase::attributeKeys() const
{
    QStringList keys;
    populateWebScriptAttributes(keys);
    return keys;
}

void MOBase::populateWebScriptAttributes(QStringList &) const { }

bool MOBase::isKeyExcludedFromWebScript(const QString &) const
{
    return false;
}

bool MOBase::isSelectorExcludedFromWebScript(const QString &) const
{
    return false;
}

QString MOBase::webScriptNameForSelector(const QString &) const
{
    return {};
}

QString MOBase::webScriptNameForKey(const QString &) const
{
    return {};
}

QString MOBase::scriptingContainerKey() const
{
    // The list of the entity, or of the nearest parent entity that scripts address.
    for (const EntityDescription *described = &entity(); described; described = described->parent()) {
        if (QString key = ScriptingObjectModel::containerKeyForEntity(described->name()); !key.isEmpty())
            return key;
    }
    return {};
}

// --- Typed values -------------------------------------------------------------------------------------

const QVariant &MOBase::readValue(const QString &key, QVariant &scratch) const
{
    const INComputedKeyTable *computed = computedKeys();
    // The stored slot is returned by reference only when the table does not read the key itself
    // and a slot exists; every other case goes through valueForKey into `scratch`.
    if (!computed || !computed->storedRead(key)) {
        if (const QVariant *stored = storedValueInPlace(key))
            return *stored;
    }
    scratch = valueForKey(key);
    return scratch;
}

QString MOBase::stringValue(const QString &key) const
{
    QVariant scratch;
    return readValue(key, scratch).toString();
}

void MOBase::setStringValue(const QString &value, const QString &key)
{
    // A null string clears the value, while an empty non-null string is stored as empty text.
    setValueForKey(value.isNull() ? QVariant() : QVariant(value), key);
}

int MOBase::intValue(const QString &key) const
{
    // A missing value reads as 0.
    return optionalIntValue(key).value_or(0);
}

std::optional<int> MOBase::optionalIntValue(const QString &key) const
{
    QVariant scratch;
    const QVariant &value = readValue(key, scratch);
    // Only an invalid value reads as no value; any valid one is converted with toInt.
    return value.isValid() ? std::optional<int>(value.toInt()) : std::nullopt;
}

void MOBase::setIntValue(const std::optional<int> &value, const QString &key)
{
    // Integers are stored as 64-bit values; no value clears the key.
    setValueForKey(value ? QVariant(qint64(*value)) : QVariant(), key);
}

bool MOBase::boolValue(const QString &key) const
{
    QVariant scratch;
    return readValue(key, scratch).toBool();
}

void MOBase::setBoolValue(bool value, const QString &key)
{
    setValueForKey(value, key);
}

Decimal MOBase::decimalValue(const QString &key) const
{
    // A missing or unconvertible value reads as a default-constructed Decimal.
    return optionalDecimalValue(key).value_or(Decimal());
}

std::optional<Decimal> MOBase::optionalDecimalValue(const QString &key) const
{
    QVariant scratch;
    return DecimalAdditions::optionalDecimalFromValue(readValue(key, scratch));
}

void MOBase::setDecimalValue(const std::optional<Decimal> &value, const QString &key)
{
    setValueForKey(DecimalAdditions::valueFromOptionalDecimal(value), key);
}

QDateTime MOBase::dateValue(const QString &key) const
{
    QVariant scratch;
    return readValue(key, scratch).toDateTime();
}

void MOBase::setDateValue(const QDateTime &value, const QString &key)
{
    // An invalid date clears the key instead of storing an invalid date.
    setValueForKey(value.isValid() ? QVariant(value) : QVariant(), key);
}

QByteArray MOBase::dataValue(const QString &key) const
{
    QVariant scratch;
    return readValue(key, scratch).toByteArray();
}

void MOBase::setDataValue(const QByteArray &value, const QString &key)
{
    setValueForKey(value.isNull() ? QVariant() : QVariant(value), key);
}

void MOBase::setRelatedObject(ManagedObject *object, const QString &key)
{
    // A null object clears the relationship.
    setValueForKey(object ? object->toVariant() : QVariant(), key);
}
