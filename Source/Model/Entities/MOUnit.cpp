/*
 * Backs a unit of measure with keyed attributes and four relationships, and turns quantities into
 * text. Creation fills in a whole default setup (plural equal to the name, count type, 0 to 7
 * fraction digits, preset 5's format) and places the unit after the existing ones, and look-up by
 * name can fall back to it. The default unit is kept through DefaultObject under one key. A
 * quantity is either formatted directly (type 1 as time, others as decimals) or put through the
 * unit's format template with tokens for unit, quantity, hours and minutes. Deletion is refused
 * while any relationship is non-empty.
 */
#include "Model/Entities/MOUnit.h"

#include "Additions/ContextAdditions.h"
#include "Additions/INTimeFormatter.h"
#include "Model/Derived/INComputedKeyTable.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Quantities/QuantityText.h"
#include "Model/Support/DefaultObject.h"
#include "Model/Support/DeletionRefusal.h"
#include "Platform/Foundation/DecimalFormatter.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Tokens/VQTokenResolver.h"

#include <QLocale>

#include <array>

QString MOUnit::displayString() const
{
    return stringValue(QStringLiteral("displayString"));
}

void MOUnit::setDisplayString(const QString &value)
{
    setStringValue(value, QStringLiteral("displayString"));
}

QString MOUnit::plural() const
{
    return stringValue(QStringLiteral("plural"));
}

void MOUnit::setPlural(const QString &value)
{
    setStringValue(value, QStringLiteral("plural"));
}

int MOUnit::type() const
{
    return intValue(QStringLiteral("type"));
}

void MOUnit::setType(int value)
{
    setIntValue(value, QStringLiteral("type"));
}

QString MOUnit::format() const
{
    return stringValue(QStringLiteral("format"));
}

void MOUnit::setFormat(const QString &value)
{
    setStringValue(value, QStringLiteral("format"));
}

int MOUnit::minScale() const
{
    return intValue(QStringLiteral("minScale"));
}

void MOUnit::setMinScale(int value)
{
    setIntValue(value, QStringLiteral("minScale"));
}

int MOUnit::maxScale() const
{
    return intValue(QStringLiteral("maxScale"));
}

void MOUnit::setMaxScale(int value)
{
    setIntValue(value, QStringLiteral("maxScale"));
}

bool MOUnit::formatsCombined() const
{
    return boolValue(QStringLiteral("formatsCombined"));
}

void MOUnit::setFormatsCombined(bool value)
{
    setBoolValue(value, QStringLiteral("formatsCombined"));
}

int MOUnit::order() const
{
    return intValue(QStringLiteral("order"));
}

void MOUnit::setOrder(int value)
{
    setIntValue(value, QStringLiteral("order"));
}

QList<MOItem *> MOUnit::items() const
{
    return relatedObjects<MOItem>(QStringLiteral("items"));
}

void MOUnit::addToItems(MOItem *object)
{
    addObject(QStringLiteral("items"), object);
}

void MOUnit::removeFromItems(MOItem *object)
{
    removeObject(QStringLiteral("items"), object);
}

QList<MOLineItem *> MOUnit::lineItems1() const
{
    return relatedObjects<MOLineItem>(QStringLiteral("lineItems1"));
}

void MOUnit::addToLineItems1(MOLineItem *object)
{
    addObject(QStringLiteral("lineItems1"), object);
}

void MOUnit::removeFromLineItems1(MOLineItem *object)
{
    removeObject(QStringLiteral("lineItems1"), object);
}

QList<MOLineItem *> MOUnit::lineItems2() const
{
    return relatedObjects<MOLineItem>(QStringLiteral("lineItems2"));
}

void MOUnit::addToLineItems2(MOLineItem *object)
{
    addObject(QStringLiteral("lineItems2"), object);
}

void MOUnit::removeFromLineItems2(MOLineItem *object)
{
    removeObject(QStringLiteral("lineItems2"), object);
}

QList<MOLineItem *> MOUnit::lineItems3() const
{
    return relatedObjects<MOLineItem>(QStringLiteral("lineItems3"));
}

void MOUnit::addToLineItems3(MOLineItem *object)
{
    addObject(QStringLiteral("lineItems3"), object);
}

void MOUnit::removeFromLineItems3(MOLineItem *object)
{
    removeObject(QStringLiteral("lineItems3"), object);
}

// --- Creation and look-up -----------------------------------------------------------------------------

namespace {

// The one key under which DefaultObject records the default unit; defaultUnit, isDefault and
// setIsDefault must all use it.
const QString kDefaultUnit = QStringLiteral("INDefaultUnit");
// Upper fraction-digit bound given to new units and reapplied by every preset.
constexpr int kDefaultMaxScale = 7;

// type 0 is a count and 1 a time (formattedQuantity treats 1 as time); minScale is the minimum
// fraction digits; format is the composed string that resolvedFormatWithQuantity fills with the
// unit, quantity, hours and minutes tokens.
struct Preset
{
    int type;
    int minScale;
    const char *format;
};

// Presentation presets by id: count units with 0 or 2 fraction digits, times as hours and minutes.
constexpr std::array<Preset, 9> kPresets { {
    { 0, 0, "<t><quantity/></t>" },
    { 0, 2, "<t><quantity/></t>" },
    { 1, 0, "<t><hours>time</hours>:<minutes>time</minutes></t>" },
    { 1, 0, "<t><hours>time</hours>:<minutes>time</minutes>h</t>" },
    { 1, 0, "<t><hours>time</hours>h<minutes>time</minutes>m</t>" },
    { 0, 0, "<t><quantity/> <unit/></t>" },
    { 0, 2, "<t><quantity/> <unit/></t>" },
    { 0, 0, "<t><unit/> <quantity/></t>" },
    { 0, 2, "<t><unit/> <quantity/></t>" },
} };

} // namespace

MOUnit *MOUnit::insertUnitWithDisplayString(const QString &displayString, ManagedObjectContext &context)
{
    auto *unit = context.insertNewObject<MOUnit>(QString::fromLatin1(kEntityName));
    unit->setDisplayString(displayString);
    unit->setPlural(displayString);
    unit->setType(0);
    unit->setMinScale(0);
    unit->setMaxScale(kDefaultMaxScale);
    // Only the format is taken from preset 5; its type 0 and minScale 0 match the values set just
    // above.
    unit->setFormat(QString::fromLatin1(kPresets[5].format));
    // Counted after the insert above, so one is subtracted: with three units already present, the
    // count is 4 and the new unit gets order 3.
    unit->setOrder(int(context.countForFetchRequest(FetchRequest(QString::fromLatin1(kEntityName)))) - 1);
    return unit;
}

MOUnit *MOUnit::unitForDisplayString(const QString &displayString, ManagedObjectContext &context, bool createIfAbsent)
{
    // An existing unit wins even when createIfAbsent is false; with several matches the helper's
    // last one is returned.
    if (auto *unit
        = ContextAdditions::lastObjectWithValue<MOUnit>(context, QStringLiteral("displayString"), displayString))
        return unit;
    // A null name never creates a unit, but an empty non-null name can.
    if (!createIfAbsent || displayString.isNull())
        return nullptr;
    return insertUnitWithDisplayString(displayString, context);
}

MOUnit *MOUnit::defaultUnit(ManagedObjectContext &context)
{
    return DefaultObject::get<MOUnit>(context, kDefaultUnit);
}

bool MOUnit::isDefault() const
{
    // const_cast because the call may make this unit the default when there is none, changing the
    // object from a const getter.
    return DefaultObject::isDefaultOrBecomes(const_cast<MOUnit &>(*this), kDefaultUnit);
}

void MOUnit::setIsDefault(bool isDefault)
{
    // Only true acts; there is no way here to clear the default flag.
    if (isDefault)
        DefaultObject::make(*this, kDefaultUnit);
}

// --- Deletion -----------------------------------------------------------------------------------------

bool MOUnit::isInUse() const
{
    // Stops at the first non-empty relationship; these four relationships must match isInUse's
    // dependency list in computedKeys.
    return !items().isEmpty() || !lineItems1().isEmpty() || !lineItems2().isEmpty() || !lineItems3().isEmpty();
}

bool MOUnit::canDelete(Error *error) const
{
    // The refusal fills `error` and its result is returned as is.
    if (isInUse())
        return DeletionRefusal::refuse(error, "This unit is being used by other items.");
    return true;
}

// --- Writing quantities -------------------------------------------------------------------------------

std::unique_ptr<DecimalFormatter> MOUnit::numberFormatter() const
{
    // A new formatter on each call, so the current locale and scales are read every time; the
    // caller owns it.
    auto formatter = std::make_unique<DecimalFormatter>(QLocale().name());
    formatter->setMinimumFractionDigits(minScale());
    formatter->setMaximumFractionDigits(maxScale());
    return formatter;
}

QString MOUnit::formattedQuantity(const Decimal &quantity) const
{
    // Time units ignore minScale and maxScale; any type other than 1 goes through the decimal
    // formatter.
    if (type() == 1)
        return timeFormatter().stringForObjectValue(QVariant::fromValue(quantity));
    return numberFormatter()->toString(quantity);
}

const DecimalFormatter &MOUnit::sharedNumberFormatter()
{
    return QuantityText::sharedNumberFormatter();
}

const INTimeFormatter &MOUnit::timeFormatter()
{
    // A function-local static, constructed once on first use and shared by all units.
    static const INTimeFormatter formatter;
    return formatter;
}

QString MOUnit::displayStringForQuantity(const std::optional<Decimal> &quantity) const
{
    const QString pluralName = plural();
    // The plural only for quantities strictly above 1: 1, 0.5 and no quantity all give the
    // singular. A null plural falls back, but an empty non-null plural is returned empty.
    if (quantity && *quantity > Decimal(1) && !pluralName.isNull())
        return pluralName;
    return displayString();
}

QString MOUnit::resolvedFormatWithQuantity(const Decimal &quantity) const
{
    const QString composed = format();
    // A null or empty format falls back to formattedQuantity, so a time unit then still writes
    // hours:minutes.
    if (composed.isEmpty())
        return formattedQuantity(quantity);
    // Hours and minutes are computed for every type, so a count unit's format may use them as
    // well.
    const QuantityText::HoursAndMinutes time = QuantityText::hoursAndMinutes(quantity);
    VQTokenResolver resolver;
    resolver.addValue(displayStringForQuantity(quantity), QStringLiteral("unit"));
    // The quantity token always comes from the decimal formatter, even for a time unit.
    resolver.addValue(numberFormatter()->toString(quantity), QStringLiteral("quantity"));
    resolver.addValue(time.hours, QStringLiteral("hours"));
    resolver.addValue(time.minutes, QStringLiteral("minutes"));
    return resolver.resolveComposedString(composed);
}

bool MOUnit::parseQuantityString(const QString &text, std::optional<Decimal> *quantity, Error *error)
{
    return QuantityText::parse(text, quantity, error);
}

void MOUnit::assignValuesForFormatterId(int presetId, ManagedObject &unit)
{
    // Negative ids and ids 9 or above count as unknown.
    const bool known = presetId >= 0 && presetId < int(kPresets.size());
    // An unknown preset sets type and minScale to 0; maxScale is reset for any id.
    unit.setValueForKey(known ? kPresets[std::size_t(presetId)].type : 0, QStringLiteral("type"));
    unit.setValueForKey(known ? kPresets[std::size_t(presetId)].minScale : 0, QStringLiteral("minScale"));
    unit.setValueForKey(kDefaultMaxScale, QStringLiteral("maxScale"));
    // Keyed access throughout, so this also works on plain objects of the Unit entity; the plural
    // is overwritten with the singular whatever the preset.
    unit.setValueForKey(unit.valueForKey(QStringLiteral("displayString")), QStringLiteral("plural"));
    // An unknown preset leaves the stored format untouched.
    if (known)
        unit.setValueForKey(QString::fromLatin1(kPresets[std::size_t(presetId)].format), QStringLiteral("format"));
}

const INComputedKeyTable *MOUnit::computedKeys() const
{
    static const INComputedKeyTable table = [] {
        INComputedKeyTable keys;
        // isDefault has no dependencies but a setter; isInUse is recomputed when any of the four
        // relationships changes.
        keys.add(QStringLiteral("isDefault"), &MOUnit::isDefault, {}, &MOUnit::setIsDefault)
            .add(QStringLiteral("isInUse"), &MOUnit::isInUse,
                 { QStringLiteral("items"), QStringLiteral("lineItems1"), QStringLiteral("lineItems2"),
                   QStringLiteral("lineItems3") });
        return keys;
    }();
    return &table;
}
