/*
 * Binds script-callable operations to model classes: each class name maps to a list of
 * ScriptOperation whose body checks and converts the script's arguments, calls the model method on
 * the receiving object and turns the answer back into a QVariant. Every failed check throws
 * ScriptError with a translated message naming the argument and the operation, so a bad call ends
 * the script rather than passing a wrong type on. The operation helper hands each body its own
 * script name for those messages, and each operation is marked as one that reads or one that
 * changes its object.
 */
#include "Model/Scripting/ModelScriptOperations.h"

#include "Model/Entities/MOAddress.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientContact.h"
#include "Model/Entities/MOClientGroup.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOPayment.h"
#include "Model/Entities/MOPriceRule.h"
#include "Model/Entities/MOTaxGroup.h"
#include "Model/Entities/MOTaxRule.h"
#include "Model/Entities/MOUnit.h"
#include "Model/Scripting/ScriptError.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/KeyValue/ValueComparison.h"

#include <QCoreApplication>
#include <QDateTime>

namespace {

using Arguments = QVariantList;
// Reads marks operations that only answer a value; Changes those that alter the object, such as
// setGross_forClientGroup_ and applyPriceRule_.
constexpr auto Reads = ScriptOperation::Effect::Reads;
constexpr auto Changes = ScriptOperation::Effect::Changes;

QString trOperations(const char *text)
{
    return QCoreApplication::translate("ModelScriptOperations", text);
}

// Counts arguments from one in the message: index 0 reads as "Argument 1".
[[noreturn]] void refuse(const QString &operation, qsizetype index, const QString &expected)
{
    throw ScriptError(trOperations("Argument %1 of '%2' must be %3.").arg(index + 1).arg(operation, expected));
}

// The receiving object as the entity the operation belongs to; any other kind of object throws
// instead of having the method called on it.
template<class Entity> Entity &self(KeyValueCoding &object)
{
    auto *entity = dynamic_cast<Entity *>(&object);
    if (!entity)
        throw ScriptError(trOperations("The object cannot do that."));
    return *entity;
}

// An object argument of one kind; null where the operation takes none (a tax group of none stands for
// the lines without one).
template<class Entity>
Entity *objectArgument(const Arguments &arguments, qsizetype index, const QString &operation, const char *kind,
                       bool nullAllowed)
{
    const QVariant value = arguments.value(index);
    // Nil gives null only where allowed; otherwise nil is refused with the same text as an object
    // of the wrong kind.
    if (ValueComparison::isNil(value)) {
        if (nullAllowed)
            return nullptr;
        refuse(operation, index, trOperations(kind));
    }
    // Anything KeyValue::object does not turn into an Entity is refused.
    auto *entity = dynamic_cast<Entity *>(KeyValue::object(value));
    if (!entity)
        refuse(operation, index, trOperations(kind));
    return entity;
}

// Only a real list is taken; one wrong or null element refuses the whole list, and an empty list
// gives an empty one.
template<class Entity>
QList<Entity *> objectListArgument(const Arguments &arguments, qsizetype index, const QString &operation,
                                   const char *kind)
{
    const QVariant value = arguments.value(index);
    if (value.metaType() != QMetaType::fromType<QVariantList>())
        refuse(operation, index, trOperations(kind));
    QList<Entity *> result;
    for (const QVariant &element : value.toList()) {
        auto *entity = dynamic_cast<Entity *>(KeyValue::object(element));
        if (!entity)
            refuse(operation, index, trOperations(kind));
        result.append(entity);
    }
    return result;
}

// With nullAllowed the answer may be empty; without it nil is refused, so the answer always holds
// a number and callers may dereference it.
std::optional<Decimal> decimalArgument(const Arguments &arguments, qsizetype index, const QString &operation,
                                       bool nullAllowed)
{
    const QVariant value = arguments.value(index);
    if (ValueComparison::isNil(value) && nullAllowed)
        return std::nullopt;
    // Numbers and decimals only: a text such as "2" is refused rather than read, and a NaN is
    // refused too.
    if (KeyValue::isNumber(value) || ValueComparison::isDecimal(value)) {
        const Decimal number = ValueComparison::toDecimal(value);
        if (!number.isNaN())
            return number;
    }
    refuse(operation, index, trOperations("a number"));
}

QString textArgument(const Arguments &arguments, qsizetype index, const QString &operation)
{
    const QVariant value = arguments.value(index);
    // Only a string counts as text; a number is refused, not converted.
    if (value.metaType().id() != QMetaType::QString)
        refuse(operation, index, trOperations("a text"));
    return value.toString();
}

QVariant decimalValue(const std::optional<Decimal> &number)
{
    // No number answers null to the script.
    return number ? QVariant::fromValue(*number) : QVariant();
}

template<class Entity> QVariant listValue(const QList<Entity *> &objects)
{
    QVariantList list;
    list.reserve(objects.size());
    for (Entity *object : objects)
        list.append(object->toVariant());
    return list;
}

// Wraps a body that also takes the operation's name, captured by value, so each refusal names the
// operation the script called.
ScriptOperation operation(const char *name, ScriptOperation::Effect effect,
                          std::function<QVariant(KeyValueCoding &, const Arguments &, const QString &)> function)
{
    const QString scriptName = QString::fromLatin1(name);
    return { scriptName, effect, [scriptName, function = std::move(function)](KeyValueCoding &object,
                                                                              const Arguments &arguments) {
                return function(object, arguments, scriptName);
            } };
}

const char *const kTaxGroup = "a tax group or null";

QList<ScriptOperation> entryOperations()
{
    // Takes null, so every tax-group operation below also answers for the lines without a group.
    const auto group = [](const Arguments &arguments, qsizetype index, const QString &name) {
        return objectArgument<MOTaxGroup>(arguments, index, name, kTaxGroup, true);
    };
    return {
        operation("lineItemsForType_", Reads,
                  [](KeyValueCoding &object, const Arguments &arguments, const QString &name) {
                      // The line type must be text; anything else is refused before the entry is
                      // asked.
                      return listValue(self<MOEntry>(object).lineItemsForType(textArgument(arguments, 0, name)));
                  }),
        operation("lineItemsForTypes_", Reads,
                  [](KeyValueCoding &object, const Arguments &arguments, const QString &name) {
                      const QVariant value = arguments.value(0);
                      // Both the list and each of its elements are checked; one non-text element
                      // refuses the call.
                      if (value.metaType() != QMetaType::fromType<QVariantList>())
                          refuse(name, 0, trOperations("a list of texts"));
                      QStringList types;
                      for (const QVariant &type : value.toList()) {
                          if (type.metaType().id() != QMetaType::QString)
                              refuse(name, 0, trOperations("a list of texts"));
                          types.append(type.toString());
                      }
                      return listValue(self<MOEntry>(object).lineItemsForTypes(types));
                  }),
        operation("totalForTaxGroup_", Reads,
                  [group](KeyValueCoding &object, const Arguments &arguments, const QString &name) {
                      return QVariant::fromValue(self<MOEntry>(object).totalForTaxGroup(group(arguments, 0, name)));
                  }),
        operation("netForTaxGroup_", Reads,
                  [group](KeyValueCoding &object, const Arguments &arguments, const QString &name) {
                      return QVariant::fromValue(self<MOEntry>(object).netForTaxGroup(group(arguments, 0, name)));
                  }),
        operation("grossForTaxGroup_", Reads,
                  [group](KeyValueCoding &object, const Arguments &arguments, const QString &name) {
                      return QVariant::fromValue(self<MOEntry>(object).grossForTaxGroup(group(arguments, 0, name)));
                  }),
        // The list of single taxes is an out-parameter a script cannot hand over: both names answer the
        // group's tax.
        operation("taxForTaxGroup_", Reads,
                  [group](KeyValueCoding &object, const Arguments &arguments, const QString &name) {
                      return QVariant::fromValue(self<MOEntry>(object).taxForTaxGroup(group(arguments, 0, name)));
                  }),
        operation("taxForTaxGroup_taxes_", Reads,
                  [group](KeyValueCoding &object, const Arguments &arguments, const QString &name) {
                      return QVariant::fromValue(self<MOEntry>(object).taxForTaxGroup(group(arguments, 0, name)));
                  }),
        operation("taxForAmount_taxGroup_taxes_", Reads,
                  [group](KeyValueCoding &object, const Arguments &arguments, const QString &name) {
                      // The amount may be null and goes on as an empty optional; the group is the
                      // second argument.
                      return decimalValue(self<MOEntry>(object).taxForAmount(decimalArgument(arguments, 0, name, true),
                                                                             group(arguments, 1, name)));
                  }),
        operation("netForTaxGroups_", Reads,
                  [](KeyValueCoding &object, const Arguments &arguments, const QString &name) {
                      // Every element must be a tax group, so a null element refuses the list.
                      return QVariant::fromValue(self<MOEntry>(object).netForTaxGroups(
                          objectListArgument<MOTaxGroup>(arguments, 0, name, "a list of tax groups")));
                  }),
        operation("taxRuleForTaxGroup_", Reads,
                  [group](KeyValueCoding &object, const Arguments &arguments, const QString &name) {
                      MOTaxRule *rule = self<MOEntry>(object).taxRuleForTaxGroup(group(arguments, 0, name));
                      // No rule for the group answers null.
                      return rule ? rule->toVariant() : QVariant();
                  }),
        operation("paymentsBeforeDate_", Reads,
                  [](KeyValueCoding &object, const Arguments &arguments, const QString &name) {
                      const QVariant date = arguments.value(0);
                      // Only a valid date-time is taken; null, text or an invalid date is refused.
                      if (date.metaType().id() != QMetaType::QDateTime || !date.toDateTime().isValid())
                          refuse(name, 0, trOperations("a date"));
                      return listValue(self<MOEntry>(object).paymentsBeforeDate(date.toDateTime()));
                  }),
    };
}

QList<ScriptOperation> clientOperations()
{
    return {
        operation("finalizedEntriesWithBalanceType_", Reads,
                  [](KeyValueCoding &object, const Arguments &arguments, const QString &name) {
                      const std::optional<Decimal> type = decimalArgument(arguments, 0, name, false);
                      // The optional always holds a number here, since null was not allowed; a
                      // number with fraction digits, such as 2.5, is refused before it is cut to
                      // an int.
                      if (type->scale() > 0)
                          refuse(name, 0, trOperations("a whole number"));
                      return listValue(self<MOClient>(object).finalizedEntriesWithBalanceType(int(type->toInt64())));
                  }),
    };
}

QList<ScriptOperation> contactOperations()
{
    return {
        operation("resolvedFormattedAddressWithAddress_", Reads,
                  [](KeyValueCoding &object, const Arguments &arguments, const QString &name) {
                      // The address may be null; the contact answers for none.
                      return QVariant(self<MOClientContact>(object).resolvedFormattedAddressWithAddress(
                          objectArgument<MOAddress>(arguments, 0, name, "an address or null", true)));
                  }),
    };
}

QList<ScriptOperation> itemOperations()
{
    const auto clientGroup = [](const Arguments &arguments, qsizetype index, const QString &name) {
        return objectArgument<MOClientGroup>(arguments, index, name, "a client group or null", true);
    };
    return {
        operation("grossForClientGroup_", Reads,
                  [clientGroup](KeyValueCoding &object, const Arguments &arguments, const QString &name) {
                      // A null client group is allowed; an empty answer reaches the script as
                      // null.
                      return decimalValue(self<MOItem>(object).grossForClientGroup(clientGroup(arguments, 0, name)));
                  }),
        operation("setGross_forClientGroup_", Changes,
                  [clientGroup](KeyValueCoding &object, const Arguments &arguments, const QString &name) {
                      // A null gross goes on as an empty optional; the client group is the second
                      // argument and may be null too.
                      self<MOItem>(object).setGrossForClientGroup(decimalArgument(arguments, 0, name, true),
                                                                  clientGroup(arguments, 1, name));
                      return QVariant();
                  }),
    };
}

QList<ScriptOperation> unitOperations()
{
    return {
        operation("displayStringForQuantity_", Reads,
                  [](KeyValueCoding &object, const Arguments &arguments, const QString &name) {
                      // The quantity may be null here and goes on as an empty optional.
                      return QVariant(
                          self<MOUnit>(object).displayStringForQuantity(decimalArgument(arguments, 0, name, true)));
                  }),
        operation("resolvedFormatWithQuantity_", Reads,
                  [](KeyValueCoding &object, const Arguments &arguments, const QString &name) {
                      // Here the quantity is required, so the dereference always finds a number.
                      return QVariant(
                          self<MOUnit>(object).resolvedFormatWithQuantity(*decimalArgument(arguments, 0, name, false)));
                  }),
    };
}

QList<ScriptOperation> lineItemOperations()
{
    return {
        operation("applyPriceRule_", Changes,
                  [](KeyValueCoding &object, const Arguments &arguments, const QString &name) {
                      // The price rule is required: null is refused before the line is changed.
                      self<MOLineItem>(object).applyPriceRule(
                          objectArgument<MOPriceRule>(arguments, 0, name, "a price rule", false));
                      return QVariant();
                  }),
    };
}

} // namespace

namespace ModelScriptOperations {

// Builds new operation lists on each call, keyed by the model class name they belong to.
QHash<QString, QList<ScriptOperation>> operationsByClass()
{
    return {
        { QStringLiteral("MOEntry"), entryOperations() },
        { QStringLiteral("MOClient"), clientOperations() },
        { QStringLiteral("MOClientContact"), contactOperations() },
        { QStringLiteral("MOItem"), itemOperations() },
        { QStringLiteral("MOUnit"), unitOperations() },
        { QStringLiteral("MOLineItem"), lineItemOperations() },
    };
}

} // namespace ModelScriptOperations
