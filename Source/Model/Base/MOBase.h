// The base of every entity class: the lazy unique id, the derived properties of its class (their cache,
// invalidated through the context's dependency index, and their dependent keys for observers), the virtual keys ending in "AsCurrency", the object-ID URL
// that goes on the pasteboard, the deletion check, the undoable setter, and the defaults of script
// exposure. Owned by its context; used on the context's thread.
//
// Typed accessors of the entity classes follow one convention: an attribute that is optional and has no
// default in the model may have no value, so it reads as std::optional (a QString, QDateTime or
// QByteArray as a null one); every other attribute reads as its plain type, a missing value as zero or
// false. To-one relationships read as the typed object or null, to-many ones as a QList with add/remove.
#pragma once

#include "Model/Base/SPManagedObject.h"
#include "Model/Derived/INDerivedEntityDescription.h"
#include "Platform/Core/Error.h"
#include "Platform/Foundation/Decimal.h"

#include <QDateTime>
#include <QSet>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DecimalFormatter;
class INComputedKeyTable;
class INMultiplierProxy;
class QMimeData;

class MOBase : public SPManagedObject
{
public:
    static const QString kCurrencySuffix; // "AsCurrency"

    MOBase();
    ~MOBase() override;

    // Keeps the documents' kept amounts right for the change being saved (Derived/INKeptAmounts.h), then
    // records the change for sync.
    void willSave() override;

    // The unique id; an object read back without one gets one now, stored through the ordinary setter so
    // that the next save records it.
    QString uniqueID() const;

    // --- Derived properties ---------------------------------------------------------------------------
    // The table of this class; a class with derived properties of its own overrides both.
    static void declareDerivedProperties(INDerivedPropertyTable &table);
    virtual const INDerivedEntityDescription &derivedEntityDescription() const;

    // The value of a derived property: a cached one computes only when its slot is stale; null for a
    // name that is not a derived property of the class.
    QVariant derivedValue(const QString &name) const;

    // Every cache slot stale / cleared (a cleared slot answers null without computing, until the object
    // is set up again).
    void setupDynamicDerivedProperties();
    void clearDynamicDerivedProperties();
    // Computes the property and keeps the result (also null) in its slot.
    QVariant updateValueForDerivedProperty(const INDerivedPropertyDefinition &definition) const;
    // A stored input of the cached property in `slot` changed (the context's dependency index tells).
    void invalidateDependentValue(int slot) override;

    // --- Key-value coding -----------------------------------------------------------------------------
    // The computed keys of the class, and its stored keys read or written through the class
    // (INComputedKeyTable.h); none here.
    virtual const INComputedKeyTable *computedKeys() const;
    // Stored keys, read or written through the class where its table says so.
    QVariant valueForKey(const QString &key) const override;
    void setValueForKey(const QVariant &value, const QString &key) override;
    // Stored keys the class's table reads through a getter of its own.
    bool answersStoredKeyItself(const QString &key) const override;
    // Comparisons of a boolean computed key with YES or NO where the table says when it is true.
    QueryEquivalent queryEquivalent(const ComparisonPredicate &comparison) const override;
    // Derived properties, computed keys and "<key>AsCurrency" (valueAsCurrency of the base key).
    QVariant valueForUndefinedKey(const QString &key) const override;
    // Computed keys with a setter; writing a read-only computed key does nothing.
    void setValueForUndefinedKey(const QVariant &value, const QString &key) override;
    // The key's decimal value written by numberFormatter; null without a formatter or a value.
    QVariant valueAsCurrency(const QString &key) const;
    // A derived property depends on its key paths, a computed key on its table's; "<key>AsCurrency" on "<key>".
    // Observers of a derived property are told of its changes through these.
    QSet<QString> keyPathsForValuesAffectingValueForKey(const QString &key) const override;
    // The formatter of amounts of this object: that of the database's default currency; null without one.
    virtual std::unique_ptr<DecimalFormatter> numberFormatter() const;

    // --- Multiplied views -----------------------------------------------------------------------------
    // A view of this object whose decimal amounts are multiplied by `multiplier` (INMultiplierProxy.h).
    // The object keeps one view per factor for as long as it lives, so the pointer may be handed around
    // in key-value values.
    INMultiplierProxy *proxyWithMultiplier(const Decimal &multiplier) const;

    // --- Lifecycle ------------------------------------------------------------------------------------
    void awakeFromInsert() override;
    void awakeFromFetch() override;
    void awakeFromUndo() override;
    void willTurnIntoFault() override;
    // Registers awakeFromUndo with the undo manager, so undoing the deletion restarts derived properties.
    void prepareForDeletion() override;

    // --- Pasteboard -----------------------------------------------------------------------------------
    // The object goes on the pasteboard as its object-ID URL (ContextAdditions reads it back).
    QUrl objectURL() const;
    static void writeToPasteboard(const QList<MOBase *> &objects, QMimeData &pasteboard);

    // --- Deletion -------------------------------------------------------------------------------------
    // Whether the object may be deleted now; a refusal fills *error with a validation error. Yes here.
    virtual bool canDelete(Error *error) const;
    // Domain "MOValidationErrorDomain", code 0, the description as the only user info (none when null).
    static Error validationErrorWithLocalizedDescription(const QString &description);

    // --- Undoable set ---------------------------------------------------------------------------------
    using UndoAction = std::function<void(MOBase &object, const QVariant &argument)>;
    // Sets the stored value with undo registration off, runs `block` (the follow-up work), and registers
    // one undo action for the whole change: `undoAction` with `undoArgument`. Normally the action is
    // the public setter of the key, so undoing goes through here again and registers the redo. Without
    // an undo manager, or with its registration off, it only sets the value and runs `block`.
    void setValueWithUndo(const QVariant &value, const QString &key, const UndoAction &undoAction,
                          const QVariant &undoArgument, const std::function<void()> &block = {});
    // The same with the key's current value as the undo argument.
    void setValueWithUndo(const QVariant &value, const QString &key, const UndoAction &undoAction,
                          const std::function<void()> &block = {});

    // --- Script exposure defaults (the script engine asks these) ---------------------------------------
    QStringList attributeKeys() const;
    virtual void populateWebScriptAttributes(QStringList &keys) const;
    virtual bool isKeyExcludedFromWebScript(const QString &key) const;
    virtual bool isSelectorExcludedFromWebScript(const QString &selector) const;
    // Empty: the default name.
    virtual QString webScriptNameForSelector(const QString &selector) const;
    virtual QString webScriptNameForKey(const QString &key) const;
    // The key of the scripting collection that holds objects of this class; empty here.
    virtual QString scriptingContainerKey() const;

protected:
    // Typed reading and writing for the accessors of the entity classes. Reading a stored key the class
    // does not read through its table converts the value in its slot: no name is looked up twice and no
    // value copied on the way (these run for every value an export or a list shows).
    QString stringValue(const QString &key) const;
    void setStringValue(const QString &value, const QString &key);
    int intValue(const QString &key) const;
    std::optional<int> optionalIntValue(const QString &key) const;
    void setIntValue(const std::optional<int> &value, const QString &key);
    bool boolValue(const QString &key) const;
    void setBoolValue(bool value, const QString &key);
    Decimal decimalValue(const QString &key) const;
    std::optional<Decimal> optionalDecimalValue(const QString &key) const;
    void setDecimalValue(const std::optional<Decimal> &value, const QString &key);
    QDateTime dateValue(const QString &key) const;
    void setDateValue(const QDateTime &value, const QString &key);
    QByteArray dataValue(const QString &key) const;
    void setDataValue(const QByteArray &value, const QString &key);
    void setRelatedObject(ManagedObject *object, const QString &key);

private:
    // The value valueForKey answers for `key`: in its slot where the key is stored and read plainly,
    // otherwise computed into `scratch`.
    const QVariant &readValue(const QString &key, QVariant &scratch) const;

    // A cached value is fresh while its generation is the one the context's dependency index holds for
    // the slot; the index bumps that when it cannot tell which objects a change reaches.
    struct Slot
    {
        enum State { Stale, Fresh };
        int index = 0; // the property's slot in the class's table
        State state = Stale;
        quint64 generation = 0;
        QVariant value;
    };

    const INDerivedEntityDescription &description() const;
    // The slot kept for the property with this index, or null.
    Slot *findSlot(int index) const;

    mutable const INDerivedEntityDescription *m_description = nullptr;
    // Only the properties read so far, in the order first read: a list reads one or two cached properties
    // of each row, and a slot for every one would be an allocation per row too large for the allocator's
    // quick path. A property without a slot is stale, or cleared while m_slotsCleared.
    mutable std::vector<Slot> m_slots;
    mutable bool m_slotsCleared = false;
    mutable std::vector<std::unique_ptr<INMultiplierProxy>> m_proxies;
};
