// The content every new database starts with, made from the preferences the new-database wizard fills
// in: the store owner, currencies, the client groups "Taxable" and "Non Taxable" with one tax group per
// tax, the item group "Default", units, payment types, the category "Default", the shipped layouts (the
// report layouts named in their parameters), the given parameters and address format, the six built-in
// document types, and a number format and counter for each numbered entity. Nothing is saved here: the
// database creator saves, or rolls back when this fails. Main thread only.
//
// Preferences:
//   "storeOwner"               {attribute: value} of the store owner ("company", "firstName", ...)
//   "locales"                  [locale identifier]: one currency each, in order
//   "taxes"                    [{"name", "value", "taxName"}]: one tax group each (value: the rate in
//                              percent; taxName, optional: the name the tax prints with)
//   "units"                    [{"displayString", "formatterId"}]: one unit each (formatterId: MOUnit preset)
//   "paymentTypes"             [{"name"}]: one payment type each
//   "default<Kind>Index"       for "Locale", "Tax", "Unit", "PaymentType": which of them is the default;
//                              missing means 0, an index that names none of them sets no default
//   "parameters"               {name: value} copied into the parameters
//   "addressFormat"            composed token string, parameter "INDefaultAddressFormat"
#pragma once

#include "Platform/Core/Error.h"
#include "Storage/Document/INDBContentProvider.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class ManagedObject;
class ManagedObjectContext;
class MOLayout;

class INDBDefaultContent : public INDBContentProvider
{
public:
    // Imports the shipped layout of that name (":/Layouts/<name>.alayout") into the context's database;
    // null when it cannot (it logs why). The layout library provides it; the storage library cannot.
    using LayoutImporter = std::function<MOLayout *(const QString &name, ManagedObjectContext &context, Error *error)>;

    static const QString kStoreOwnerKey; // "storeOwner"
    static const QString kLocalesKey; // "locales"
    static const QString kDefaultLocaleIndexKey; // "defaultLocaleIndex"
    static const QString kTaxesKey; // "taxes"
    // The e-mail texts of the built-in document types (composed token strings; the body localised).
    static const QString kEmailSubject, kEmailBody;
    static const QString kDefaultTaxIndexKey; // "defaultTaxIndex"
    static const QString kUnitsKey; // "units"
    static const QString kDefaultUnitIndexKey; // "defaultUnitIndex"
    static const QString kPaymentTypesKey; // "paymentTypes"
    static const QString kDefaultPaymentTypeIndexKey; // "defaultPaymentTypeIndex"
    static const QString kParametersKey; // "parameters"
    static const QString kAddressFormatKey; // "addressFormat"

    // A shipped layout and the parameter that names it (empty for document layouts), in import order.
    struct ShippedLayout
    {
        QString name;
        QString parameter;
    };
    static const QList<ShippedLayout> &shippedLayouts();
    // What an entity's counter parameter holds in a new database: the last number handed out, none yet.
    static constexpr int kInitialEntityCounter = 0;

    // Without an importer the database starts without layouts.
    explicit INDBDefaultContent(LayoutImporter importLayout = sharedLayoutImporter());

    bool populateDatabase(INPersistentDocument &document, const QVariantMap &preferences, Error *error) override;
    // The same on a context (the document's main context).
    bool populateContext(ManagedObjectContext &context, const QVariantMap &preferences, Error *error);

    // The client groups, one tax group per tax with its rule for "Taxable", the default tax group, and
    // the item group "Default" taxed by the default tax group.
    static bool populateTaxObjects(const QVariantMap &preferences, ManagedObjectContext &context, Error *error);
    // One object of the entity per dictionary, in order, with its values; the one at `defaultIndex`
    // (missing: 0) becomes the value of the parameter `defaultParamKey`. A key that is no attribute of
    // the entity, or a value the attribute cannot take, inserts nothing and fails.
    static bool insertEntitiesForName(const QString &entityName, const QVariantList &attributes,
                                      const QVariant &defaultIndex, const QString &defaultParamKey,
                                      ManagedObjectContext &context, Error *error);

    // The index a default-index preference names among `count` objects: missing counts as 0; anything but
    // a whole number from 0 to count - 1 names none.
    static std::optional<qsizetype> defaultIndexAmong(const QVariant &value, qsizetype count);

    // The importer new databases made by the application use; the application sets it at start-up.
    static LayoutImporter sharedLayoutImporter();
    static void setSharedLayoutImporter(LayoutImporter importLayout);

private:
    // The Reminder layout and the layout of every other built-in type, as far as they were imported.
    struct DocumentLayouts
    {
        MOLayout *reminder = nullptr;
        MOLayout *standard = nullptr;
    };

    static bool insertStoreOwner(const QVariantMap &values, ManagedObjectContext &context, Error *error);
    static bool insertCurrencies(const QVariantMap &preferences, ManagedObjectContext &context, Error *error);
    static bool insertUnits(const QVariantMap &preferences, ManagedObjectContext &context, Error *error);
    static void insertCategory(ManagedObjectContext &context);
    DocumentLayouts insertLayouts(ManagedObjectContext &context) const;
    // The parameters of the preferences, and the address format unless it is empty.
    static void copyParameters(const QVariantMap &parameters, const QString &addressFormat,
                               ManagedObjectContext &context);
    static bool insertEntryTypes(const DocumentLayouts &layouts, ManagedObjectContext &context, Error *error);
    static bool setNumberFormats(ManagedObjectContext &context, Error *error);
    // Whether every key is an attribute of the entity that can take its value.
    static bool checkValues(const QString &entityName, const QVariantMap &values, const ManagedObjectContext &context,
                            Error *error);
    // Sets the values on a new object of the entity; checkValues has accepted them.
    static ManagedObject *insertCheckedEntity(const QString &entityName, const QVariantMap &values,
                                              ManagedObjectContext &context);

    LayoutImporter m_importLayout;
};
