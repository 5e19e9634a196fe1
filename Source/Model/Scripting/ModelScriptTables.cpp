/*
 * Builds the script tables of the entity classes and ties their C++ types to them. registerTables
 * gives the registry one ScriptClassTable per class: its name, its superclass's name, its keys
 * with their script names and write kinds, and its operations. Those operations are the getCF and
 * setCF set here plus whatever ModelScriptOperations lists under that class name.
 * bindEntityClasses then binds each C++ type to a table by name, so every string given to bindType
 * has to match a className given in registerTables exactly. Line items and documents also carry
 * lock key paths.
 */
#include "Model/Scripting/ModelScriptTables.h"

#include "Model/Base/MOAttributedEntity.h"
#include "Model/Base/MOBase.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientContact.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOPayment.h"
#include "Model/Entities/MOProject.h"
#include "Model/Entities/MOUnit.h"
#include "Model/Scripting/AttributeValueCoding.h"
#include "Model/Scripting/ModelScriptOperations.h"
#include "Model/Scripting/ScriptError.h"
#include "Model/Scripting/ScriptExposureRegistry.h"
#include "Model/Taxes/INTaxableInfo.h"

#include <QCoreApplication>

namespace {

// Short names for the two write kinds, so each key list below reads as one row per key.
constexpr auto W = ScriptKey::Kind::Writable;
constexpr auto R = ScriptKey::Kind::ReadOnly;

// Without a third argument the script name stays an empty QString; with one, e.g.
// key("primaryName", R, "name1"), scripts see the key under that name. fromLatin1 suffices because
// every name here is a plain ASCII literal.
ScriptKey key(const char *name, ScriptKey::Kind kind, const char *scriptName = nullptr)
{
    return { QString::fromLatin1(name), scriptName ? QString::fromLatin1(scriptName) : QString(), kind };
}

// A root class passes "" as superclassName, which becomes an empty QString. The key list is moved
// in, and the table starts with no operations and no lock key paths; callers add those afterwards.
ScriptClassTable table(const char *className, const char *superclassName, QList<ScriptKey> keys)
{
    ScriptClassTable result;
    result.className = QString::fromLatin1(className);
    result.superclassName = QString::fromLatin1(superclassName);
    result.keys = std::move(keys);
    return result;
}

// Custom fields exist only on objects that also implement AttributeValueCoding. Any other object
// fails the script with a ScriptError here instead of dereferencing a null pointer.
AttributeValueCoding &customFields(KeyValueCoding &object)
{
    auto *fields = dynamic_cast<AttributeValueCoding *>(&object);
    if (!fields)
        throw ScriptError(QStringLiteral("The object has no custom fields."));
    return *fields;
}

// getCF(name) and setCF(value, name): a record's custom fields by name.
QList<ScriptOperation> customFieldOperations()
{
    // Arguments come by position, and QVariantList::value yields an invalid QVariant for a missing
    // one rather than failing. getCF takes the field name first; setCF takes the value first and
    // the name second.
    return {
        { QStringLiteral("getCF"), ScriptOperation::Effect::Reads,
          [](KeyValueCoding &object, const QVariantList &arguments) {
              return customFields(object).valueForAttributeName(arguments.value(0).toString());
          } },
        { QStringLiteral("setCF"), ScriptOperation::Effect::Changes,
          [](KeyValueCoding &object, const QVariantList &arguments) {
              const QVariant value = arguments.value(0);
              // A custom field holds text: an object, list or record has none that could be read back.
              if (KeyValue::object(value) || value.metaType() == QMetaType::fromType<QVariantList>()
                  || value.metaType() == QMetaType::fromType<QVariantMap>())
                  throw ScriptError(QCoreApplication::translate(
                      "ModelScriptTables", "A custom field takes text, a number, a date or a truth value."));
              // The value check above runs first, so a list given to an object without custom
              // fields reports the value error, not the missing fields.
              customFields(object).setValueForAttributeName(value, arguments.value(1).toString());
              return QVariant();
          } },
    };
}

} // namespace

namespace ModelScriptTables {

// Tables are registered with each superclass before its subclasses: MOBase, then
// MOAttributedEntity, then the classes built on them.
void registerTables(ScriptExposureRegistry &registry)
{
    // Each class's operations with arguments join the getCF and setCF its base may offer.
    const QHash<QString, QList<ScriptOperation>> operations = ModelScriptOperations::operationsByClass();
    // The lambda captures the operations hash by reference, so it must not outlive this call.
    // QHash::value returns an empty list for a class without operations with arguments. Appending
    // keeps operations already on the table, so MOAttributedEntity lists getCF and setCF before
    // its own.
    const auto registerClass = [&](ScriptClassTable table) {
        table.operations += operations.value(table.className);
        registry.registerClass(table);
    };

    // MOBase has no keys, which is why a class whose table names it as superclass, and adds
    // nothing, shows scripts nothing.
    registerClass(table("MOBase", "", {}));

    // Only this table gets getCF and setCF directly. The classes below that name
    // MOAttributedEntity as superclass (client, project, item, line item, document) differ from
    // those naming MOBase (contact, unit, currency, payment).
    ScriptClassTable attributed = table("MOAttributedEntity", "MOBase", {});
    attributed.operations = customFieldOperations();
    registerClass(attributed);

    // Read-only keys here include the two name parts (seen as name1 and name2), the balance (seen
    // as openBalance) and the to-many lists payments, contacts, stocks and entries. Members of a
    // to-many list are changed through ScriptAccessors' add and remove operations, not through
    // these keys.
    registerClass(table("MOClient", "MOAttributedEntity",
                                 { key("company", W),
                                   key("primaryName", R, "name1"),
                                   key("secondaryName", R, "name2"),
                                   key("nr", W),
                                   key("bankAccountNr", W),
                                   key("bankAccountOwner", W),
                                   key("bankCode", W),
                                   key("bankName", W),
                                   key("bankSwiftBic", W),
                                   key("bankSepa", W),
                                   key("website", W),
                                   key("taxId", W),
                                   key("dueDays", W),
                                   key("defaultContact", W),
                                   key("isClient", W),
                                   key("isCompany", W),
                                   key("isSupplier", W),
                                   key("nativeOpenBalance", R, "openBalance"),
                                   key("payments", R),
                                   key("contacts", R),
                                   key("stocks", R),
                                   key("entries", R) }));

    // Contacts sit under MOBase, so getCF and setCF are not given to this table. fullName and
    // salutation are read-only.
    registerClass(table("MOClientContact", "MOBase",
                                 { key("firstName", W), key("lastName", W), key("email", W), key("mobile", W),
                                   key("fax", W), key("phone", W), key("title", W), key("department", W),
                                   key("fullName", R), key("resolvedSalutation", R, "salutation") }));

    // relatedFolder is exposed as "folder"; entries is read-only.
    registerClass(table("MOProject", "MOAttributedEntity",
                                 { key("nr", W), key("name", W), key("isActive", W), key("relatedFolder", W, "folder"),
                                   key("website", W), key("client", W), key("entries", R) }));

    // The item's price is exposed as "net" and desc as "description". The stock and sales sums and
    // the colour name are read-only.
    registerClass(
        table("MOItem", "MOAttributedEntity",
              { key("title", W), key("desc", W, "description"), key("unit", W), key("nr", W), key("costPrice", W),
                key("price", W, "net"), key("sumOfSoldItems", R),
                key("sumOfAvailableItemsInStock", R, "sumOfItemsInStock"), key("labelColorName", R, "colorName") }));

    // The unit's type key is exposed under the script name "isTime".
    registerClass(table("MOUnit", "MOBase",
                                 { key("displayString", W), key("plural", W), key("minScale", W), key("maxScale", W),
                                   key("type", W, "isTime") }));

    // Only code, exchange (as "exchangeRate") and isDefault are writable; name and symbol are
    // read-only.
    registerClass(table(
        "MOCurrency", "MOBase",
        { key("code", W), key("name", R), key("symbol", R), key("exchange", W, "exchangeRate"), key("isDefault", W) }));

    // All seven payment keys are writable, including the links to client, document and currency.
    registerClass(table("MOPayment", "MOBase",
                                 { key("amount", W), key("paymentDate", W), key("isOutgoing", W), key("slip", W),
                                   key("client", W), key("entry", W), key("currency", W) }));

    // quantity, unit and the three formattedQuantity keys are read-only, while quantity1,
    // quantity2 and unit1 to unit3 are writable. The totals, tax, subtotal, discount, cost and
    // position are read-only.
    ScriptClassTable lineItem = table("MOLineItem", "MOAttributedEntity",
                                      { key("title", W),
                                        key("desc", W, "description"),
                                        key("itemNr", W, "nr"),
                                        key("type", W),
                                        key("actionDate", W, "date"),
                                        key("costPrice", W),
                                        key("position", R),
                                        key("price", W),
                                        key("tax", R),
                                        key("discountRate", W),
                                        key("quantity", R),
                                        key("quantity1", W),
                                        key("quantity2", W),
                                        key("formattedQuantity", R),
                                        key("formattedQuantity1", R),
                                        key("formattedQuantity2", R),
                                        key("unit", R),
                                        key("unit1", W),
                                        key("unit2", W),
                                        key("unit3", W),
                                        key("total", R),
                                        key("subtotal", R),
                                        key("discount", R),
                                        key("cost", R),
                                        key("item", W) });
    // The lines of a finalised document are as final as the document.
    lineItem.lockKeyPaths = { QStringLiteral("entry.isLocked") };
    // The line item's lock is the key path entry.isLocked, so a line is locked exactly when the
    // document it belongs to is.
    registerClass(lineItem);

    // The label is the document type's; a key path, so the document class needs no key for scripts alone.
    ScriptClassTable entry = table("MOEntry", "MOAttributedEntity",
                                   { key("entryType.label", R, "label"),
                                     key("jsTaxableInfos", R, "taxableInfos"),
                                     key("nr", W),
                                     key("discountRate", W),
                                     key("currency", W),
                                     key("currencyRate", W),
                                     key("calculatesWithTax", W),
                                     key("gross", R),
                                     key("net", R),
                                     key("tax", R),
                                     key("taxableNet", R),
                                     key("nonTaxableNet", R),
                                     key("subtotal", R),
                                     key("discount", R),
                                     key("additionalCosts", R),
                                     key("cost", R),
                                     key("margin", R),
                                     key("totalPaid", R),
                                     key("openBalance", R),
                                     key("dueBalance", R),
                                     key("totalBalance", R),
                                     key("isSent", R),
                                     key("isDraft", R),
                                     key("isLocked", R),
                                     key("isRecurring", R),
                                     key("isEmailed", R),
                                     key("isPrinted", R),
                                     key("isDebit", R),
                                     key("isCredit", R),
                                     key("resolvedFormattedAddress", R, "formattedAddress"),
                                     key("resolvedSubject", R, "subject"),
                                     key("resolvedHeader", R, "header"),
                                     key("resolvedFooter", R, "footer"),
                                     key("resolvedConditionText", R, "conditionText"),
                                     key("actionDateFrom", W),
                                     key("actionDateTo", W),
                                     key("sentDate", W),
                                     key("dueDate", W),
                                     key("entryDate", W),
                                     key("conditionDueDate", R),
                                     key("printedAt", W),
                                     key("emailedAt", W),
                                     key("latestPaymentDate", R, "paymentDate"),
                                     key("client", W),
                                     key("contact", W),
                                     key("project", W) });
    // A finalised document is final: only unlocking (not a script) makes it a draft again.
    entry.lockKeyPaths = { QStringLiteral("isLocked") };
    // Most amounts, balances and status flags of a document are read-only. Dates, numbers, rates
    // and the client, contact and project links are writable.
    registerClass(entry);

    // INTaxableInfo has no superclass and only read-only keys. Scripts reach it through a
    // document's "taxableInfos" key, which reads jsTaxableInfos.
    registerClass(
        table("INTaxableInfo", "",
              { key("name", R), key("shortName", R), key("tax1", R), key("tax2", R), key("tax3", R), key("tax1Mode", R),
                key("tax2Mode", R), key("tax3Mode", R), key("tax1Name", R), key("tax2Name", R), key("tax3Name", R),
                key("net", R), key("gross", R), key("totalTax", R) }));
}

// Each binding names a table registered by registerTables; an entity type left out here shows
// scripts nothing, even though its table exists.
void bindEntityClasses(ScriptExposureRegistry &registry)
{
    // Of the classes an object belongs to, the deepest wins: a client is a MOClient, not a MOBase.
    registry.bindType<MOBase>(QStringLiteral("MOBase"));
    registry.bindType<MOAttributedEntity>(QStringLiteral("MOAttributedEntity"));
    registry.bindType<MOClient>(QStringLiteral("MOClient"));
    registry.bindType<MOClientContact>(QStringLiteral("MOClientContact"));
    registry.bindType<MOProject>(QStringLiteral("MOProject"));
    registry.bindType<MOItem>(QStringLiteral("MOItem"));
    registry.bindType<MOUnit>(QStringLiteral("MOUnit"));
    registry.bindType<MOCurrency>(QStringLiteral("MOCurrency"));
    registry.bindType<MOPayment>(QStringLiteral("MOPayment"));
    registry.bindType<MOLineItem>(QStringLiteral("MOLineItem"));
    registry.bindType<MOEntry>(QStringLiteral("MOEntry"));
    // INTaxableInfo is bound like the entities so that the objects in a document's taxableInfos
    // resolve to their read-only table.
    registry.bindType<INTaxableInfo>(QStringLiteral("INTaxableInfo"));
}

} // namespace ModelScriptTables
