/*
 * Fills a freshly made database context from the new-database preferences. populateContext first
 * checks the shape of the store owner, payment types and parameters. It then runs the steps that
 * can fail in order (store owner, currencies, tax objects, units, payment types) and stops at the
 * first failure, leaving the objects of earlier steps in the context; each step checks all its own
 * rows before inserting any. Category, layouts and parameters follow and cannot fail, and the
 * imported Reminder and Default layouts are given to the entry types before the number formats are
 * set. Layouts come through an importer held by each instance, by default a copy of the
 * process-wide one guarded by a mutex.
 */
#include "Storage/NewDatabase/INDBDefaultContent.h"

#include "Additions/DecimalAdditions.h"
#include "Additions/INLocales.h"
#include "Model/Entities/MOCategory.h"
#include "Model/Entities/MOClientGroup.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOItemGroup.h"
#include "Model/Entities/MOLayout.h"
#include "Model/Entities/MOStoreOwner.h"
#include "Model/Entities/MOTaxGroup.h"
#include "Model/Entities/MOTaxRule.h"
#include "Model/Entities/MOUnit.h"
#include "Model/Numbering/INNumberRoll.h"
#include "Model/Parameters/ContextParameters.h"
#include "Model/Support/DefaultObject.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/ObjectStore/AttributeDescription.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Storage/Defaults/INDBDefaults.h"
#include "Storage/Document/INPersistentDocument.h"
#include "Storage/NewDatabase/MOCurrencyDictionary.h"
#include "Storage/StorageLog.h"

#include <mutex>

const QString INDBDefaultContent::kStoreOwnerKey = QStringLiteral("storeOwner");
const QString INDBDefaultContent::kLocalesKey = QStringLiteral("locales");
const QString INDBDefaultContent::kDefaultLocaleIndexKey = QStringLiteral("defaultLocaleIndex");
const QString INDBDefaultContent::kTaxesKey = QStringLiteral("taxes");
const QString INDBDefaultContent::kDefaultTaxIndexKey = QStringLiteral("defaultTaxIndex");
const QString INDBDefaultContent::kUnitsKey = QStringLiteral("units");
const QString INDBDefaultContent::kDefaultUnitIndexKey = QStringLiteral("defaultUnitIndex");
const QString INDBDefaultContent::kPaymentTypesKey = QStringLiteral("paymentTypes");
const QString INDBDefaultContent::kDefaultPaymentTypeIndexKey = QStringLiteral("defaultPaymentTypeIndex");
const QString INDBDefaultContent::kParametersKey = QStringLiteral("parameters");
const QString INDBDefaultContent::kAddressFormatKey = QStringLiteral("addressFormat");

namespace {

// Entity and parameter names the steps below share; the three parameter names receive the default
// currency, the default payment type and the address format.
const QString kStoreOwnerEntity = QString::fromLatin1(MOStoreOwner::kEntityName);
const QString kCurrencyEntity = QStringLiteral("Currency");
const QString kPaymentTypeEntity = QStringLiteral("PaymentType");
const QString kDefaultCurrencyParameter = QStringLiteral("INDefaultCurrency");
const QString kDefaultPaymentTypeParameter = QStringLiteral("INDefaultPaymentType");
const QString kAddressFormatParameter = QStringLiteral("INDefaultAddressFormat");
const QString kReminderLayout = QStringLiteral("Reminder");
const QString kStandardLayout = QStringLiteral("Default");

// Every content failure uses the application domain and code; only the text tells them apart.
bool contentError(Error *error, const QString &text)
{
    return Error::set(error, Error::kAppDomain, Error::kAppCode, text);
}

// The shape a preference must have; a missing one is empty.
bool readList(const QVariantMap &preferences, const QString &key, QVariantList *list, Error *error)
{
    // A missing key yields an invalid QVariant, which passes and becomes an empty list; any other
    // type fails, even a QStringList, since its meta type is not QVariantList.
    const QVariant value = preferences.value(key);
    if (value.isValid() && value.metaType() != QMetaType::fromType<QVariantList>())
        return contentError(error, QStringLiteral("The new-database setting “%1” is not a list.").arg(key));
    *list = value.toList();
    return true;
}

bool readDictionary(const QVariant &value, const QString &what, QVariantMap *dictionary, Error *error)
{
    // Same rule for dictionaries; `what` appears only in the message, so a payment-type row that
    // is a string fails naming "PaymentType".
    if (value.isValid() && value.metaType() != QMetaType::fromType<QVariantMap>())
        return contentError(error, QStringLiteral("The new-database setting “%1” is not a dictionary.").arg(what));
    *dictionary = value.toMap();
    return true;
}

// Function-local statics are made on first use, so the mutex and importer exist before any caller
// reaches them, whatever the order of static initialisation.
std::mutex &sharedImporterMutex()
{
    static std::mutex mutex;
    return mutex;
}

INDBDefaultContent::LayoutImporter &sharedImporter()
{
    static INDBDefaultContent::LayoutImporter importer;
    return importer;
}

} // namespace

const QList<INDBDefaultContent::ShippedLayout> &INDBDefaultContent::shippedLayouts()
{
    // Imported in this order; the five entries with a parameter are also stored as parameters, and
    // Reminder and Default are the two that insertLayouts keeps for the document types.
    static const QList<ShippedLayout> layouts {
        { QStringLiteral("AccountStatement"), QStringLiteral("INLayoutPaymentList") },
        { QStringLiteral("Butterfly"), {} },
        { QStringLiteral("Colorful"), {} },
        { QStringLiteral("Crocs"), {} },
        { QStringLiteral("ClientReport"), QStringLiteral("INLayoutClientReport") },
        { QStringLiteral("DocumentReport"), QStringLiteral("INLayoutEntryReport") },
        { QStringLiteral("ItemReport"), QStringLiteral("INLayoutCatalogReport") },
        { QStringLiteral("Leaf"), {} },
        { QStringLiteral("Office"), {} },
        { QStringLiteral("PaymentReport"), QStringLiteral("INLayoutPaymentReport") },
        { kReminderLayout, {} },
        { kStandardLayout, {} },
    };
    return layouts;
}

// The default argument is evaluated at each construction, so an instance keeps the importer that
// was current then; a later setSharedLayoutImporter does not change it.
INDBDefaultContent::INDBDefaultContent(LayoutImporter importLayout)
    : m_importLayout(std::move(importLayout))
{ }

INDBDefaultContent::LayoutImporter INDBDefaultContent::sharedLayoutImporter()
{
    // Returns a copy made under the lock, so the caller may use it while another thread replaces
    // the shared one.
    std::lock_guard lock(sharedImporterMutex());
    return sharedImporter();
}

void INDBDefaultContent::setSharedLayoutImporter(LayoutImporter importLayout)
{
    std::lock_guard lock(sharedImporterMutex());
    sharedImporter() = std::move(importLayout);
}

bool INDBDefaultContent::populateDatabase(INPersistentDocument &document, const QVariantMap &preferences, Error *error)
{
    ManagedObjectContext *context = document.managedObjectContext();
    // A document whose context is not open fails before any preference is read.
    if (!context)
        return contentError(error, QStringLiteral("The new database is not open."));
    return populateContext(*context, preferences, error);
}

bool INDBDefaultContent::populateContext(ManagedObjectContext &context, const QVariantMap &preferences, Error *error)
{
    QVariantMap storeOwner;
    QVariantList paymentTypes;
    QVariantMap parameters;
    // These three shapes are checked before anything is inserted; the locales, taxes and units are
    // read inside their own steps, after earlier steps have already inserted objects.
    if (!readDictionary(preferences.value(kStoreOwnerKey), kStoreOwnerKey, &storeOwner, error)
        || !readList(preferences, kPaymentTypesKey, &paymentTypes, error)
        || !readDictionary(preferences.value(kParametersKey), kParametersKey, &parameters, error))
        return false;

    // Short-circuiting stops at the first failing step; the objects of the steps before it stay
    // inserted, since nothing here removes them.
    if (!insertStoreOwner(storeOwner, context, error) || !insertCurrencies(preferences, context, error)
        || !populateTaxObjects(preferences, context, error) || !insertUnits(preferences, context, error)
        || !insertEntitiesForName(kPaymentTypeEntity, paymentTypes, preferences.value(kDefaultPaymentTypeIndexKey),
                                  kDefaultPaymentTypeParameter, context, error))
        return false;
    insertCategory(context);
    // Layouts come before the entry types, which are given them, and before copyParameters, so a
    // preference parameter with the same name as a report layout's parameter replaces that layout.
    const DocumentLayouts layouts = insertLayouts(context);
    copyParameters(parameters, preferences.value(kAddressFormatKey).toString(), context);
    // Entry types are made before the number formats; if they fail, no format or counter is set.
    return insertEntryTypes(layouts, context, error) && setNumberFormats(context, error);
}

bool INDBDefaultContent::insertStoreOwner(const QVariantMap &values, ManagedObjectContext &context, Error *error)
{
    // The whole dictionary is checked before the object is inserted, so a bad key inserts no store
    // owner.
    if (!checkValues(kStoreOwnerEntity, values, context, error))
        return false;
    insertCheckedEntity(kStoreOwnerEntity, values, context);
    return true;
}

bool INDBDefaultContent::insertCurrencies(const QVariantMap &preferences, ManagedObjectContext &context, Error *error)
{
    QVariantList locales;
    if (!readList(preferences, kLocalesKey, &locales, error))
        return false;
    QVariantList currencies;
    // One currency per locale in list order, so defaultLocaleIndex counts in the same order; an
    // empty identifier, or a locale with no currency code, fails the step before any Currency is
    // inserted.
    for (const QVariant &locale : locales) {
        const QString identifier = locale.toString();
        const QVariantMap currency = identifier.isEmpty()
            ? QVariantMap()
            : MOCurrencyDictionary::toMOCurrencyDictionary(INLocales::sharedLocales().localeForIdentifier(identifier));
        if (currency.isEmpty())
            return contentError(error, QStringLiteral("The locale “%1” has no currency.").arg(identifier));
        currencies.append(currency);
    }
    return insertEntitiesForName(kCurrencyEntity, currencies, preferences.value(kDefaultLocaleIndexKey),
                                 kDefaultCurrencyParameter, context, error);
}

bool INDBDefaultContent::populateTaxObjects(const QVariantMap &preferences, ManagedObjectContext &context, Error *error)
{
    QVariantList taxes;
    if (!readList(preferences, kTaxesKey, &taxes, error))
        return false;
    // Every tax is read before anything is inserted, so bad preferences leave the context as it was.
    struct Tax
    {
        QString name;
        // What the tax prints as; the group's name (often with its rate) where none is given.
        QString taxName;
        Decimal rate;
    };
    QList<Tax> rates;
    for (const QVariant &tax : taxes) {
        const QVariantMap values = tax.toMap();
        const QString name = values.value(QStringLiteral("name")).toString();
        // A rate that cannot be read as a number is NaN and fails the step; for example {"name":
        // "VAT", "value": 19} with no taxName makes a group named VAT that prints as VAT at rate
        // 19.
        const Decimal rate = DecimalAdditions::decimalFromValue(values.value(QStringLiteral("value")));
        if (rate.isNaN())
            return contentError(error, QStringLiteral("The tax “%1” has no rate.").arg(name));
        const QString taxName = values.value(QStringLiteral("taxName")).toString();
        rates.append({ name, taxName.isEmpty() ? name : taxName, rate });
    }

    // Only the Taxable group is given a rule for each tax below; Non Taxable gets none here.
    MOClientGroup *taxable = MOClientGroup::insertClientGroupInManagedObjectContext(context);
    taxable->setName(localizedAppString(QStringLiteral("Taxable")));
    MOClientGroup::insertClientGroupInManagedObjectContext(context)->setName(
        localizedAppString(QStringLiteral("Non Taxable")));

    QList<MOTaxGroup *> taxGroups;
    for (const Tax &tax : rates) {
        MOTaxGroup *taxGroup = MOTaxGroup::insertTaxGroupInManagedObjectContext(context);
        taxGroup->setName(tax.name);
        MOTaxRule *rule = taxGroup->taxRuleForClientGroup(taxable);
        rule->setTax1Mode(0);
        rule->setTax1Name(tax.taxName);
        rule->setTax1Rate(tax.rate);
        taxGroups.append(taxGroup);
    }
    // With defaultTaxIndex 1 and two taxes the second group becomes default; an index naming no
    // group marks none.
    if (const auto index = defaultIndexAmong(preferences.value(kDefaultTaxIndexKey), taxGroups.size()))
        taxGroups.at(*index)->makeDefault();

    MOItemGroup *itemGroup = MOItemGroup::insertItemGroupInManagedObjectContext(context);
    itemGroup->setName(localizedAppString(QStringLiteral("Default")));
    // The item group takes whichever tax group the context reports as default, which is the one
    // just marked when the index named one.
    itemGroup->setTaxGroup(MOTaxGroup::defaultTaxGroupInManagedObjectContext(context));
    itemGroup->makeDefault();
    return true;
}

bool INDBDefaultContent::insertUnits(const QVariantMap &preferences, ManagedObjectContext &context, Error *error)
{
    QVariantList rows;
    if (!readList(preferences, kUnitsKey, &rows, error))
        return false;
    // Every name is checked in a first pass, so a nameless unit anywhere in the list means no unit
    // is inserted at all.
    for (const QVariant &row : rows) {
        if (row.toMap().value(QStringLiteral("displayString")).toString().isEmpty())
            return contentError(error, QStringLiteral("A unit of the new database has no name."));
    }
    QList<MOUnit *> units;
    for (const QVariant &row : rows) {
        const QVariantMap values = row.toMap();
        MOUnit *unit
            = MOUnit::insertUnitWithDisplayString(values.value(QStringLiteral("displayString")).toString(), context);
        // Without a preset the unit keeps the format it was made with.
        const QVariant presetId = values.value(QStringLiteral("formatterId"));
        if (presetId.isValid())
            MOUnit::assignValuesForFormatterId(presetId.toInt(), *unit);
        units.append(unit);
    }
    // Units mark their default with their own flag, not through a parameter as
    // insertEntitiesForName does.
    if (const auto index = defaultIndexAmong(preferences.value(kDefaultUnitIndexKey), units.size()))
        units.at(*index)->setIsDefault(true);
    return true;
}

void INDBDefaultContent::insertCategory(ManagedObjectContext &context)
{
    context.insertNewObject<MOCategory>(QString::fromLatin1(MOCategory::kEntityName))
        ->setTitle(localizedAppString(QStringLiteral("Default")));
}

INDBDefaultContent::DocumentLayouts INDBDefaultContent::insertLayouts(ManagedObjectContext &context) const
{
    DocumentLayouts layouts;
    // Without an importer both returned layouts are null, so every entry type is later given a
    // null layout.
    if (!m_importLayout) {
        StorageLog::warning(QStringLiteral("The new database starts without layouts: no layout importer is set"));
        return layouts;
    }
    for (const ShippedLayout &shipped : shippedLayouts()) {
        // A layout that cannot be imported is left out (the importer logs why); the database works without it.
        MOLayout *layout = m_importLayout(shipped.name, context, nullptr);
        if (!layout)
            continue;
        // Report layouts are stored under their parameter name as the layout object's variant;
        // document layouts have an empty parameter and are only inserted.
        if (!shipped.parameter.isEmpty())
            ContextParameters::setParameterObjectValue(context, layout->toVariant(), shipped.parameter);
        if (shipped.name == kReminderLayout)
            layouts.reminder = layout;
        else if (shipped.name == kStandardLayout)
            layouts.standard = layout;
    }
    return layouts;
}

void INDBDefaultContent::copyParameters(const QVariantMap &parameters, const QString &addressFormat,
                                        ManagedObjectContext &context)
{
    // Each value is copied as given, without checking it against the data model.
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        ContextParameters::setParameterObjectValue(context, it.value(), it.key());
    // Without a format of its own the database keeps the default one it was opened with.
    if (!addressFormat.isEmpty())
        ContextParameters::setParameterObjectValue(context, addressFormat, kAddressFormatParameter);
}

// The subject is used as is, while the body is passed through localizedAppString for each type.
const QString INDBDefaultContent::kEmailSubject = QStringLiteral("<t><documentLabel/> <nr/></t>");
const QString INDBDefaultContent::kEmailBody
    = QStringLiteral("<t><resolvedSalutation/>\n\nplease find attached our <documentLabel/> <nr/>.\n\nKind regards</t>");

bool INDBDefaultContent::insertEntryTypes(const DocumentLayouts &layouts, ManagedObjectContext &context, Error *error)
{
    // The sidebar shows them in the order they are listed.
    const QStringList &names = MOEntry::builtInEntryTypeNames();
    // The position in builtInEntryTypeNames becomes the sidebar order: the first name gets 0, the
    // second 1.
    for (int order = 0; order < names.size(); ++order) {
        const QString &name = names.at(order);
        MOEntryType *type = MOEntryType::insertBuiltInEntryTypeForName(name, context);
        // A name for which no built-in type can be made fails the step; the types made before it
        // stay in the context.
        if (!type)
            return contentError(error, QStringLiteral("The document type “%1” could not be made.").arg(name));
        type->setSidebarOrder(order);
        // Reminder types get the Reminder layout, all others the Default layout; either is null
        // when it was not imported.
        type->setLayout(MOEntry::isReminderEntryTypeName(name) ? layouts.reminder : layouts.standard);
        // A document e-mailed from a new database names itself and greets its reader, rather than
        // reaching the mail application as a bare attachment.
        type->setEmailSubject(kEmailSubject);
        type->setEmailBody(localizedAppString(kEmailBody));
    }
    return true;
}

bool INDBDefaultContent::setNumberFormats(ManagedObjectContext &context, Error *error)
{
    Error resourceError;
    // A failure to read the number types is passed on before any format or counter parameter is
    // set.
    const QStringList types = INDBDefaults::numberTypes(&resourceError);
    if (!resourceError.isNull())
        return Error::set(error, resourceError);
    // For each number type T, the parameter of the format prefix plus T gets the default number
    // format and the parameter of the counter prefix plus T gets kInitialEntityCounter.
    for (const QString &type : types) {
        ContextParameters::setParameterObjectValue(context, MOEntryType::kDefaultNumberFormat,
                                                   INNumberRoll::kFormatParameterPrefix + type);
        ContextParameters::setParameterObjectValue(context, kInitialEntityCounter,
                                                   INNumberRoll::kCounterParameterPrefix + type);
    }
    return true;
}

bool INDBDefaultContent::insertEntitiesForName(const QString &entityName, const QVariantList &attributes,
                                               const QVariant &defaultIndex, const QString &defaultParamKey,
                                               ManagedObjectContext &context, Error *error)
{
    QList<QVariantMap> rows;
    // Two passes: every row is shape-checked and validated first, so a bad second row stops the
    // step before the first row is inserted.
    for (const QVariant &row : attributes) {
        QVariantMap values;
        if (!readDictionary(row, entityName, &values, error))
            return false;
        // Checked before any object is made, so that a bad row leaves the context as it was.
        if (!checkValues(entityName, values, context, error))
            return false;
        rows.append(values);
    }
    QList<ManagedObject *> objects;
    for (const QVariantMap &values : rows)
        objects.append(insertCheckedEntity(entityName, values, context));
    // The default is chosen among the inserted objects in their given order; an index out of range
    // makes no default.
    if (const auto index = defaultIndexAmong(defaultIndex, objects.size()))
        DefaultObject::make(*objects.at(*index), defaultParamKey);
    return true;
}

std::optional<qsizetype> INDBDefaultContent::defaultIndexAmong(const QVariant &value, qsizetype count)
{
    // Missing counts as 0. With count 3: 2 gives 2, 1.5 is not whole and gives none, -1 and 3 give
    // none; with count 0 even a missing default gives none, as 0 >= 0.
    const Decimal index = value.isValid() ? DecimalAdditions::decimalFromValue(value) : Decimal(0);
    if (index.isNaN() || index.rounded(0) != index || index < Decimal(0) || index >= Decimal(qint64(count)))
        return std::nullopt;
    return qsizetype(index.toInt64());
}

bool INDBDefaultContent::checkValues(const QString &entityName, const QVariantMap &values,
                                     const ManagedObjectContext &context, Error *error)
{
    // A context with no coordinator has no model and fails like an unknown entity.
    const PersistentStoreCoordinator *coordinator = context.persistentStoreCoordinator();
    const EntityDescription *entity = coordinator ? coordinator->model().entity(entityName) : nullptr;
    if (!entity)
        return contentError(error, QStringLiteral("The data model has no entity “%1”.").arg(entityName));
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const AttributeDescription *attribute = entity->attribute(it.key());
        if (!attribute)
            return contentError(error, QStringLiteral("“%1” is no property of %2.").arg(it.key(), entityName));
        // Setting a value the attribute cannot take would keep the old one and only warn.
        if (it.value().isValid() && !attribute->coerced(it.value()).isValid())
            return contentError(
                error, QStringLiteral("“%1” of %2 cannot be “%3”.").arg(it.key(), entityName, it.value().toString()));
    }
    return true;
}

ManagedObject *INDBDefaultContent::insertCheckedEntity(const QString &entityName, const QVariantMap &values,
                                                       ManagedObjectContext &context)
{
    // Does no checking of its own; callers run checkValues on the values first, since
    // setValueForKey with a bad value would only warn.
    ManagedObject *object = context.insertNewObject(entityName);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        object->setValueForKey(it.value(), it.key());
    return object;
}
