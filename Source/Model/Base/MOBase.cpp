#include "Model/Base/MOBase.h"

#include "Additions/DecimalAdditions.h"
#include "Model/Derived/INComputedKeyTable.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Links/INMultiplierProxy.h"
#include "Model/Parameters/ContextParameters.h"
#include "Model/Sync/ContextSync.h"
#include "Platform/Foundation/DecimalFormatter.h"
#include "Platform/KeyValue/ValueComparison.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Predicates/ComparisonPredicate.h"
#include "Platform/Predicates/CompoundPredicate.h"
#include "Platform/Undo/UndoManager.h"

#include <QMimeData>

const QString MOBase::kCurrencySuffix = QStringLiteral("AsCurrency");

MOBase::MOBase() = default;

MOBase::~MOBase() = default;

QString MOBase::uniqueID() const
{
    QString id = storedUniqueID();
    if (id.isEmpty() && isValid() && managedObjectContext()) {
        ContextSync::obtainUniqueIDsForObjects({ const_cast<MOBase *>(this) });
        id = storedUniqueID();
    }
    return id;
}

// --- Derived properties -------------------------------------------------------------------------------

void MOBase::declareDerivedProperties(INDerivedPropertyTable &) { }

const INDerivedEntityDescription &MOBase::derivedEntityDescription() const
{
    return INDerivedEntityDescription::entityDescriptionForClass<MOBase>(QStringLiteral("MOBase"));
}

const INDerivedEntityDescription &MOBase::description() const
{
    if (!m_description)
        m_description = &derivedEntityDescription();
    return *m_description;
}

QVariant MOBase::derivedValue(const QString &name) const
{
    const INDerivedPropertyDefinition *definition = description().definition(name);
    if (!definition)
        return {};
    if (!definition->isCached())
        return definition->compute ? definition->compute(*this) : QVariant();
    // A fault is set up when its values are first read; read one so that its slots exist.
    if (!m_observingDerived)
        (void)valueForKey(kUniqueIDKey);
    if (std::size_t(definition->slot) >= m_slots.size())
        return {};
    const Slot &slot = m_slots[std::size_t(definition->slot)];
    switch (slot.state) {
    case Slot::Stale:
        return updateValueForDerivedProperty(*definition);
    case Slot::Fresh:
        return slot.value;
    case Slot::Cleared:
        break;
    }
    return {};
}

void MOBase::setupDynamicDerivedProperties()
{
    m_slots.assign(std::size_t(description().cachedPropertyCount()), Slot { Slot::Stale, {} });
}

void MOBase::clearDynamicDerivedProperties()
{
    m_slots.assign(std::size_t(description().cachedPropertyCount()), Slot {});
}

QVariant MOBase::updateValueForDerivedProperty(const INDerivedPropertyDefinition &definition) const
{
    QVariant value = definition.compute ? definition.compute(*this) : QVariant();
    if (definition.isCached()) {
        if (std::size_t(definition.slot) >= m_slots.size())
            m_slots.resize(std::size_t(description().cachedPropertyCount()));
        m_slots[std::size_t(definition.slot)] = Slot { Slot::Fresh, value };
    }
    return value;
}

QList<KeyValueObservable *> MOBase::observables(const QVariant &value)
{
    QList<KeyValueObservable *> result;
    if (auto *observable = dynamic_cast<KeyValueObservable *>(KeyValue::object(value))) {
        result.append(observable);
    } else if (value.metaType() == QMetaType::fromType<QVariantList>()) {
        for (const QVariant &element : value.toList()) {
            if (auto *observable = dynamic_cast<KeyValueObservable *>(KeyValue::object(element)))
                result.append(observable);
        }
    }
    return result;
}

void MOBase::startObservingForDerivedProperties()
{
    if (m_observingDerived)
        return;
    m_observingDerived = true;
    registerObjects({ this }, description().derivedDependencyNode().children());
}

void MOBase::stopObservingForDerivedProperties()
{
    if (!m_observingDerived)
        return;
    m_observingDerived = false;
    unregisterObjects({ this }, description().derivedDependencyNode().children());
}

void MOBase::registerObjects(const QList<KeyValueObservable *> &objects, const Nodes &nodes)
{
    for (const auto &node : nodes) {
        // Only a node with children needs the old and new values (to move the observation along);
        // asking for them at a leaf would compute a derived input while its change is being reported.
        const bool inner = !node->children().empty();
        for (KeyValueObservable *object : objects) {
            object->addObserver(this, node->key(), inner ? KeyValueObservable::Old | KeyValueObservable::New : 0,
                                node.get());
            if (inner)
                registerObjects(observables(object->valueForKey(node->key())), node->children());
        }
    }
}

void MOBase::unregisterObjects(const QList<KeyValueObservable *> &objects, const Nodes &nodes)
{
    for (const auto &node : nodes) {
        const bool inner = !node->children().empty();
        for (KeyValueObservable *object : objects) {
            object->removeObserver(this, node->key(), node.get());
            if (inner)
                unregisterObjects(observables(object->valueForKey(node->key())), node->children());
        }
    }
}

void MOBase::observeValueForKeyPath(const QString &keyPath, KeyValueObservable *object, const KeyValueChange &change,
                                    void *context)
{
    if (context && description().isDependencyNode(context)) {
        observeDerivedValueForKeyPath(change, *static_cast<const INDerivedDependencyNode *>(context));
        return;
    }
    SPManagedObject::observeValueForKeyPath(keyPath, object, change, context);
}

void MOBase::observeDerivedValueForKeyPath(const KeyValueChange &change, const INDerivedDependencyNode &node)
{
    if (change.isPrior)
        return;
    if (!node.children().empty()) {
        const QList<KeyValueObservable *> oldObjects = observables(change.oldValue);
        const QList<KeyValueObservable *> newObjects = observables(change.newValue);
        switch (change.kind) {
        case KeyValueChange::Removal:
            unregisterObjects(oldObjects, node.children());
            break;
        case KeyValueChange::Insertion:
            registerObjects(newObjects, node.children());
            break;
        case KeyValueChange::Replacement:
        case KeyValueChange::Setting:
            unregisterObjects(oldObjects, node.children());
            registerObjects(newObjects, node.children());
            break;
        }
    }
    invalidateDerivedPropertyDefinitionsForDependencyNode(node);
}

void MOBase::invalidateDerivedPropertyDefinitionsForDependencyNode(const INDerivedDependencyNode &node)
{
    for (const INDerivedPropertyDefinition *definition : node.propertyDefinitions()) {
        willChangeValueForKey(definition->name);
        if (definition->isCached() && std::size_t(definition->slot) < m_slots.size())
            m_slots[std::size_t(definition->slot)] = Slot { Slot::Stale, {} };
        didChangeValueForKey(definition->name);
    }
    for (const auto &child : node.children())
        invalidateDerivedPropertyDefinitionsForDependencyNode(*child);
}

// --- Key-value coding ---------------------------------------------------------------------------------

const INComputedKeyTable *MOBase::computedKeys() const
{
    return nullptr;
}

QVariant MOBase::valueForKey(const QString &key) const
{
    if (const INComputedKeyTable *computed = computedKeys()) {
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
    if (!key || !key->whenTrue || (op != Op::EqualTo && op != Op::NotEqualTo))
        return {};
    // The key is YES or NO, never nil: it equals YES (1) where the predicate holds, NO (0) elsewhere, and
    // anything else nowhere.
    const QVariant constant = comparison.rightExpression()->constantValue();
    PredicatePtr equal = Predicate::falsePredicate();
    if (ValueComparison::isEqual(constant, true))
        equal = key->whenTrue;
    else if (ValueComparison::isEqual(constant, false))
        equal = CompoundPredicate::notPredicate(key->whenTrue);
    return { op == Op::EqualTo ? equal : CompoundPredicate::notPredicate(equal), true };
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
    if (description().definition(key))
        return derivedValue(key);
    if (const INComputedKeyTable *computed = computedKeys(); computed && computed->contains(key))
        return computed->value(*this, key);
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
    const std::unique_ptr<DecimalFormatter> formatter = numberFormatter();
    if (!formatter)
        return {};
    const Decimal amount = DecimalAdditions::decimalFromValue(valueForKey(key));
    return amount.isNaN() ? QVariant() : QVariant(formatter->toString(amount));
}

QSet<QString> MOBase::keyPathsForValuesAffectingValueForKey(const QString &key) const
{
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
    const auto *currency = dynamic_cast<const MOCurrency *>(KeyValue::object(
        ContextParameters::parameterObjectValueForName(*context, QStringLiteral("INDefaultCurrency"))));
    return currency ? currency->numberFormatter() : nullptr;
}

// --- Multiplied views ---------------------------------------------------------------------------------

INMultiplierProxy *MOBase::proxyWithMultiplier(const Decimal &multiplier) const
{
    // Few factors occur per object (its sign, its rate, zero), so a short list is searched.
    for (const auto &proxy : m_proxies) {
        if (proxy->multiplier() == multiplier)
            return proxy.get();
    }
    m_proxies.push_back(std::make_unique<INMultiplierProxy>(const_cast<MOBase &>(*this), multiplier));
    return m_proxies.back().get();
}

// --- Lifecycle ----------------------------------------------------------------------------------------

void MOBase::awakeFromInsert()
{
    SPManagedObject::awakeFromInsert();
    setupDynamicDerivedProperties();
    startObservingForDerivedProperties();
}

void MOBase::awakeFromFetch()
{
    SPManagedObject::awakeFromFetch();
    setupDynamicDerivedProperties();
    startObservingForDerivedProperties();
}

void MOBase::awakeFromUndo()
{
    setupDynamicDerivedProperties();
    startObservingForDerivedProperties();
}

void MOBase::willTurnIntoFault()
{
    stopObservingForDerivedProperties();
    clearDynamicDerivedProperties();
    SPManagedObject::willTurnIntoFault();
}

void MOBase::prepareForDeletion()
{
    if (ManagedObjectContext *context = managedObjectContext()) {
        if (UndoManager *undoManager = context->undoManager())
            undoManager->registerUndo(this, [this] { awakeFromUndo(); });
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
    if (context)
        context->processPendingChanges();
    if (undoManager)
        undoManager->disableUndoRegistration();
    willChangeValueForKey(key);
    setPrimitiveValue(value, key);
    didChangeValueForKey(key);
    if (block)
        block();
    if (context)
        context->processPendingChanges();
    if (undoManager) {
        undoManager->enableUndoRegistration();
        undoManager->registerUndo(this, [this, undoAction, undoArgument] { undoAction(*this, undoArgument); });
    }
}

void MOBase::setValueWithUndo(const QVariant &value, const QString &key, const UndoAction &undoAction,
                              const std::function<void()> &block)
{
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
    return {};
}

// --- Typed values -------------------------------------------------------------------------------------

QString MOBase::stringValue(const QString &key) const
{
    return valueForKey(key).toString();
}

void MOBase::setStringValue(const QString &value, const QString &key)
{
    setValueForKey(value.isNull() ? QVariant() : QVariant(value), key);
}

int MOBase::intValue(const QString &key) const
{
    return optionalIntValue(key).value_or(0);
}

std::optional<int> MOBase::optionalIntValue(const QString &key) const
{
    const QVariant value = valueForKey(key);
    return value.isValid() ? std::optional<int>(value.toInt()) : std::nullopt;
}

void MOBase::setIntValue(const std::optional<int> &value, const QString &key)
{
    setValueForKey(value ? QVariant(qint64(*value)) : QVariant(), key);
}

bool MOBase::boolValue(const QString &key) const
{
    return valueForKey(key).toBool();
}

void MOBase::setBoolValue(bool value, const QString &key)
{
    setValueForKey(value, key);
}

Decimal MOBase::decimalValue(const QString &key) const
{
    return optionalDecimalValue(key).value_or(Decimal());
}

std::optional<Decimal> MOBase::optionalDecimalValue(const QString &key) const
{
    return DecimalAdditions::optionalDecimalFromValue(valueForKey(key));
}

void MOBase::setDecimalValue(const std::optional<Decimal> &value, const QString &key)
{
    setValueForKey(DecimalAdditions::valueFromOptionalDecimal(value), key);
}

QDateTime MOBase::dateValue(const QString &key) const
{
    return valueForKey(key).toDateTime();
}

void MOBase::setDateValue(const QDateTime &value, const QString &key)
{
    setValueForKey(value.isValid() ? QVariant(value) : QVariant(), key);
}

QByteArray MOBase::dataValue(const QString &key) const
{
    return valueForKey(key).toByteArray();
}

void MOBase::setDataValue(const QByteArray &value, const QString &key)
{
    setValueForKey(value.isNull() ? QVariant() : QVariant(value), key);
}

void MOBase::setRelatedObject(ManagedObject *object, const QString &key)
{
    setValueForKey(object ? object->toVariant() : QVariant(), key);
}
