/*
 * Tests what a new database is filled with from the wizard's preferences: store owner, currency,
 * taxes, units, payment types, categories, document types, counters, parameters and shipped
 * layouts. Each fixture test creates the database through INDBCreator with an INDBDefaultContent
 * whose layout importer is a lambda. The lambda records every name it is asked for and makes a
 * bare MOLayout unless that name is listed as failing. createAndReopen then opens the package
 * afresh, so assertions see what was saved rather than in-memory state. Other tests cover
 * defaultIndexAmong directly and refused preferences, which must leave the database empty.
 */
#include "Storage/Document/DocumentTestSupport.h"

#include "Additions/ContextAdditions.h"
#include "Model/Entities/MOCategory.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientGroup.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntryType.h"
#include "Tokens/VQTokenResolver.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOItemGroup.h"
#include "Model/Entities/MOLayout.h"
#include "Model/Entities/MOPaymentCondition.h"
#include "Model/Entities/MOPaymentType.h"
#include "Model/Entities/MOProject.h"
#include "Model/Entities/MOStoreOwner.h"
#include "Model/Entities/MOTaxGroup.h"
#include "Model/Entities/MOTaxRule.h"
#include "Model/Entities/MOUnit.h"
#include "Model/Numbering/INNumberRoll.h"
#include "Model/Parameters/ContextParameters.h"
#include "Storage/Defaults/INDBDefaults.h"
#include "Storage/Document/INDBCreator.h"
#include "Storage/Document/INDocumentController.h"
#include "Storage/NewDatabase/INDBDefaultContent.h"

#include <algorithm>

using namespace DocumentTest;

namespace {

// Fetches every object of T's entity, using the entity name that T declares in kEntityName.
// Several tests compare the order of the result with the order the wizard gave.
template<class T> QList<T *> fetchAll(ManagedObjectContext &context)
{
    return ContextAdditions::fetchObjectsForEntityName<T>(context, QString::fromLatin1(T::kEntityName));
}

// Maps objects to the string that the given member getter returns, keeping their order, so a list
// of entities can be compared with a QStringList in one assertion.
template<class T> QStringList namesOf(const QList<T *> &objects, QString (T::*name)() const)
{
    QStringList names;
    for (const T *object : objects)
        names.append((object->*name)());
    return names;
}

// The scope a shipped layout of that name has.
QString scopeOfShippedLayout(const QString &name)
{
    // Names not listed here fall back to the "Entry" scope. For example "Reminder" gets
    // "Attachment" and "Default" gets "Entry".
    static const QHash<QString, QString> reportScopes {
        { "AccountStatement", "StatementReport" }, { "ClientReport", "ClientReport" },
        { "DocumentReport", "EntriesReport" },     { "ItemReport", "CatalogReport" },
        { "PaymentReport", "PaymentsReport" },     { "Reminder", "Attachment" },
    };
    return reportScopes.value(name, "Entry");
}

// A new database made with the real data model and parameters, filled through a layout importer that
// makes a record per shipped layout (the packages are the layout library's) and fails where told.
class INDBDefaultContentTest : public DocumentFixture
{
protected:
    // Every requested name is appended to imported before the failure check, so a failing layout
    // is still recorded. A failing one returns nullptr and leaves the Error argument untouched.
    // The creator returns false and fills error when the preferences are refused.
    bool create(const QVariantMap &preferences, Error *error = nullptr)
    {
        // The layout is inserted into the context the creator passes in, so it is saved along with
        // the rest of the new database.
        INDBDefaultContent content([this](const QString &name, ManagedObjectContext &context, Error *) -> MOLayout * {
            imported.append(name);
            if (failingLayouts.contains(name))
                return nullptr;
            auto *layout = context.insertNewObject<MOLayout>(QString::fromLatin1(MOLayout::kEntityName));
            layout->setName(name);
            // Gives the file name of the shipped layout, for example "Reminder.alayout" for
            // "Reminder".
            layout->setFileName(name + ".alayout");
            layout->setScope(scopeOfShippedLayout(name));
            return layout;
        });
        return INDBCreator::createDatabaseAtPath(packagePath(), preferences, modelServices(), &content, error);
    }

    // Creates the database and opens it again, as the user sees it.
    ManagedObjectContext &createAndReopen(const QVariantMap &preferences)
    {
        // gtest's ASSERT macros need a void function, so failures here are only recorded with
        // EXPECT and the method carries on.
        Error error;
        EXPECT_TRUE(create(preferences, &error)) << error.toString().toStdString();
        // The document is kept in the fixture, so the returned context stays alive for the whole
        // test.
        document = std::make_unique<INPersistentDocument>(modelServices());
        EXPECT_TRUE(document->open(packagePath(), &error)) << error.toString().toStdString();
        return *document->managedObjectContext();
    }

    // The raw parameter, without the model's rule that makes a default on asking.
    static bool hasParameter(ManagedObjectContext &context, const QString &name)
    {
        // An invalid QVariant means nothing was stored, which a defaulted read cannot show.
        return ContextParameters::parameterObjectValueForName(context, name).isValid();
    }

    // Preferences as the wizard would hand them over. The two tax rates are given once as a string
    // and once as a number. Every default index is 1, so the second entry of each list should
    // become the default. No defaultLocaleIndex is given.
    static QVariantMap fullPreferences()
    {
        return {
            { "storeOwner",
              QVariantMap { { "company", "Acme Ltd" },
                            { "firstName", "Ada" },
                            { "lastName", "Lovelace" },
                            { "email", "ada@example.com" },
                            { "street_nr", "Main Street 1" },
                            { "zip", "8001" },
                            { "city", "Zurich" },
                            { "country", "Switzerland" } } },
            { "locales", QVariantList { "de_DE" } },
            { "taxes",
              QVariantList { QVariantMap { { "name", "VAT 19%" }, { "value", "19" } },
                             QVariantMap { { "name", "VAT 7.7%" }, { "value", 7.7 } } } },
            { "defaultTaxIndex", 1 },
            { "units",
              QVariantList { QVariantMap { { "displayString", "pc" }, { "formatterId", 5 } },
                             QVariantMap { { "displayString", "h" }, { "formatterId", 2 } } } },
            { "defaultUnitIndex", 1 },
            { "paymentTypes",
              QVariantList { QVariantMap { { "name", "Cash" } }, QVariantMap { { "name", "Bank transfer" } } } },
            { "defaultPaymentTypeIndex", 1 },
            { "parameters", QVariantMap { { "INUsesGrossPrices", true }, { "INBackupFileLimit", 4 } } },
            { "addressFormat", "<t><recipient/><_new.line_/><city/></t>" },
        };
    }

    QStringList imported;
    QStringList failingLayouts;
    std::unique_ptr<INPersistentDocument> document;
};

} // namespace

// The wizard's values end up on exactly one store owner, and the document's display name is built
// from the company.
TEST_F(INDBDefaultContentTest, StoreOwner_HasTheWizardsValues)
{
    ManagedObjectContext &context = createAndReopen(fullPreferences());
    const QList<MOStoreOwner *> owners = fetchAll<MOStoreOwner>(context);
    ASSERT_EQ(owners.size(), 1);
    EXPECT_EQ(owners.first()->company(), "Acme Ltd");
    EXPECT_EQ(owners.first()->lastName(), "Lovelace");
    EXPECT_EQ(owners.first()->email(), "ada@example.com");
    EXPECT_EQ(owners.first()->city(), "Zurich");
    EXPECT_EQ(document->displayName(), "Ambrel - Acme Ltd");
}

// Without defaultLocaleIndex the only locale, de_DE, still becomes the default currency, because
// an absent index means the first entry. Its rounding comes from the locale's currency and its
// exchange rate is 1.
TEST_F(INDBDefaultContentTest, OneLocaleWithoutDefaultIndex_IsTheDefaultCurrencyWithItsRounding)
{
    ManagedObjectContext &context = createAndReopen(fullPreferences());
    const QList<MOCurrency *> currencies = fetchAll<MOCurrency>(context);
    ASSERT_EQ(currencies.size(), 1);
    EXPECT_EQ(currencies.first()->code(), "EUR");
    EXPECT_EQ(currencies.first()->locale(), "de_DE");
    EXPECT_EQ(currencies.first()->rounding(), Decimal::fromString(u"0.01"));
    EXPECT_EQ(currencies.first()->exchange(), Decimal(1));
    EXPECT_EQ(ContextParameters::parameterObjectValueForName(context, "INDefaultCurrency"),
              currencies.first()->toVariant());
}

// Each tax gives one tax group with two rules. For the first client group, tax 1 carries the
// group's own name and rate and tax 2 is off (mode -1). For the second client group no tax applies
// at all. defaultTaxIndex 1 makes "VAT 7.7%" the default, and the single "Default" item group
// takes that tax group.
TEST_F(INDBDefaultContentTest, Taxes_GiveOneTaxGroupEachWithTheirRuleForTaxableClients)
{
    ManagedObjectContext &context = createAndReopen(fullPreferences());
    const QList<MOClientGroup *> clientGroups = fetchAll<MOClientGroup>(context);
    ASSERT_EQ(namesOf(clientGroups, &MOClientGroup::name), QStringList({ "Taxable", "Non Taxable" }));
    EXPECT_EQ(MOClientGroup::defaultClientGroupInManagedObjectContext(context), clientGroups.first());

    const QList<MOTaxGroup *> taxGroups = fetchAll<MOTaxGroup>(context);
    ASSERT_EQ(namesOf(taxGroups, &MOTaxGroup::name), QStringList({ "VAT 19%", "VAT 7.7%" }));
    // The first rate arrives as the string "19" and the second as the number 7.7, and both must
    // end up as exact decimals.
    const Decimal rates[] = { Decimal(19), Decimal::fromString(u"7.7") };
    for (int index = 0; index < 2; ++index) {
        MOTaxGroup *taxGroup = taxGroups.at(index);
        EXPECT_EQ(taxGroup->taxRules().size(), 2);
        const MOTaxRule *taxable = taxGroup->taxRuleForClientGroup(clientGroups.at(0));
        EXPECT_EQ(taxable->tax1Mode(), 0);
        EXPECT_EQ(taxable->tax1Name(), taxGroup->name());
        EXPECT_EQ(taxable->tax1Rate(), rates[index]);
        EXPECT_EQ(taxable->tax2Mode(), -1);
        const MOTaxRule *nonTaxable = taxGroup->taxRuleForClientGroup(clientGroups.at(1));
        EXPECT_EQ(nonTaxable->tax1Mode(), -1);
        EXPECT_FALSE(nonTaxable->tax1Rate().has_value());
    }
    EXPECT_EQ(MOTaxGroup::defaultTaxGroupInManagedObjectContext(context), taxGroups.at(1));

    const QList<MOItemGroup *> itemGroups = fetchAll<MOItemGroup>(context);
    ASSERT_EQ(itemGroups.size(), 1);
    EXPECT_EQ(itemGroups.first()->name(), "Default");
    EXPECT_EQ(itemGroups.first()->taxGroup(), taxGroups.at(1));
    EXPECT_EQ(MOItemGroup::defaultItemGroupInManagedObjectContext(context), itemGroups.first());
}

// Without taxes no tax group exists and there is no default tax group, yet the default item group
// and both client groups are still made.
TEST_F(INDBDefaultContentTest, EmptyTaxes_LeaveTheDefaultItemGroupUntaxed)
{
    QVariantMap preferences = fullPreferences();
    preferences["taxes"] = QVariantList();
    ManagedObjectContext &context = createAndReopen(preferences);
    EXPECT_TRUE(fetchAll<MOTaxGroup>(context).isEmpty());
    EXPECT_EQ(MOTaxGroup::defaultTaxGroupInManagedObjectContext(context), nullptr);
    const QList<MOItemGroup *> itemGroups = fetchAll<MOItemGroup>(context);
    ASSERT_EQ(itemGroups.size(), 1);
    EXPECT_EQ(itemGroups.first()->taxGroup(), nullptr);
    EXPECT_EQ(MOItemGroup::defaultItemGroupInManagedObjectContext(context), itemGroups.first());
    EXPECT_EQ(fetchAll<MOClientGroup>(context).size(), 2);
}

// Units keep the wizard's order in their order field and get their preset type and format. The
// second unit, type 1, uses an hours-and-minutes format that renders 1.5 as "1:30".
TEST_F(INDBDefaultContentTest, DefaultUnitIndexOne_MakesTheSecondUnitTheDefaultWithTheirPresets)
{
    ManagedObjectContext &context = createAndReopen(fullPreferences());
    const QList<MOUnit *> units = fetchAll<MOUnit>(context);
    ASSERT_EQ(namesOf(units, &MOUnit::displayString), QStringList({ "pc", "h" }));
    EXPECT_EQ(MOUnit::defaultUnit(context), units.at(1));
    EXPECT_EQ(units.at(0)->order(), 0);
    EXPECT_EQ(units.at(1)->order(), 1);
    EXPECT_EQ(units.at(0)->type(), 0);
    EXPECT_EQ(units.at(0)->format(), "<t><quantity/> <unit/></t>");
    EXPECT_EQ(units.at(1)->type(), 1);
    EXPECT_EQ(units.at(1)->format(), "<t><hours>time</hours>:<minutes>time</minutes></t>");
    EXPECT_EQ(units.at(1)->resolvedFormatWithQuantity(Decimal::fromString(u"1.5")), "1:30");
}

// defaultPaymentTypeIndex 1 makes "Bank transfer" the default, and a single category titled
// "Default" is made as well.
TEST_F(INDBDefaultContentTest, PaymentTypesAndCategory_AreMadeWithTheirDefaults)
{
    ManagedObjectContext &context = createAndReopen(fullPreferences());
    const QList<MOPaymentType *> paymentTypes = fetchAll<MOPaymentType>(context);
    ASSERT_EQ(namesOf(paymentTypes, &MOPaymentType::name), QStringList({ "Cash", "Bank transfer" }));
    EXPECT_EQ(MOPaymentType::defaultPaymentType(context), paymentTypes.at(1));
    // Every payment type has its condition for every document type that stands alone.
    for (MOPaymentType *paymentType : paymentTypes)
        EXPECT_EQ(paymentType->paymentConditions().size(), 5) << paymentType->name().toStdString();

    const QList<MOCategory *> categories = fetchAll<MOCategory>(context);
    ASSERT_EQ(namesOf(categories, &MOCategory::title), QStringList { "Default" });
}

// The importer must be asked for every shipped layout in the order shippedLayouts() lists them,
// and the saved layouts keep that order. Five report parameters must then point at the layouts
// with the paired names.
TEST_F(INDBDefaultContentTest, ShippedLayouts_AreImportedInOrderWithTheReportLayoutsInTheirParameters)
{
    ManagedObjectContext &context = createAndReopen(fullPreferences());
    QStringList names;
    for (const INDBDefaultContent::ShippedLayout &layout : INDBDefaultContent::shippedLayouts())
        names.append(layout.name);
    EXPECT_EQ(imported, names);
    EXPECT_EQ(namesOf(fetchAll<MOLayout>(context), &MOLayout::name), names);

    const QList<std::pair<QString, QString>> reports {
        { "INLayoutPaymentList", "AccountStatement" }, { "INLayoutClientReport", "ClientReport" },
        { "INLayoutEntryReport", "DocumentReport" },   { "INLayoutCatalogReport", "ItemReport" },
        { "INLayoutPaymentReport", "PaymentReport" },
    };
    for (const auto &[parameter, layoutName] : reports) {
        // The parameter holds the layout as a variant. fromVariant followed by dynamic_cast yields
        // null when the variant holds no layout, which the ASSERT then reports.
        auto *layout = dynamic_cast<MOLayout *>(
            ManagedObject::fromVariant(ContextParameters::parameterObjectValueForName(context, parameter)));
        ASSERT_TRUE(layout) << parameter.toStdString();
        EXPECT_EQ(layout->name(), layoutName);
    }
}

// Types are sorted by sidebarOrder, so the check does not depend on fetch order, and the six
// built-in types must then have orders 0 to 5. Only Reminder is attachable and uses the "Reminder"
// layout; the others use "Default". Each type starts at counter 1 with a four-digit counter number
// format.
TEST_F(INDBDefaultContentTest, DocumentTypes_AreTheSixBuiltInOnesInOrderWithReminderAloneOnItsLayout)
{
    ManagedObjectContext &context = createAndReopen(fullPreferences());
    QList<MOEntryType *> types = fetchAll<MOEntryType>(context);
    std::sort(types.begin(), types.end(),
              [](const MOEntryType *a, const MOEntryType *b) { return a->sidebarOrder() < b->sidebarOrder(); });
    ASSERT_EQ(namesOf(types, &MOEntryType::typeName),
              QStringList({ "Invoice", "Estimate", "DeliveryNote", "CreditNote", "OrderConfirmation", "Reminder" }));
    for (int order = 0; order < types.size(); ++order) {
        MOEntryType *type = types.at(order);
        SCOPED_TRACE(type->typeName().toStdString());
        EXPECT_EQ(type->sidebarOrder(), order);
        EXPECT_TRUE(type->isBuiltIn());
        EXPECT_EQ(type->isAttachable(), type->typeName() == "Reminder");
        ASSERT_TRUE(type->layout());
        EXPECT_EQ(type->layout()->name(), type->typeName() == "Reminder" ? "Reminder" : "Default");
        EXPECT_EQ(type->counter(), 1);
        EXPECT_EQ(type->numberFormat(), "<t><counter_4>counter</counter_4></t>");
        // E-mails name the document and greet the reader.
        EXPECT_EQ(type->emailSubject(), INDBDefaultContent::kEmailSubject);
        EXPECT_EQ(type->emailBody(), INDBDefaultContent::kEmailBody);
    }
    // Resolving the shipped subject and body with sample tokens shows what a recipient reads.
    // documentLabel and nr form the subject, and resolvedSalutation opens the body.
    VQTokenResolver resolver;
    resolver.addValue(QStringLiteral("Invoice"), QStringLiteral("documentLabel"));
    resolver.addValue(QStringLiteral("0001"), QStringLiteral("nr"));
    resolver.addValue(QStringLiteral("Dear Mr Weber,"), QStringLiteral("resolvedSalutation"));
    EXPECT_EQ(resolver.resolveComposedString(types.first()->emailSubject()), "Invoice 0001");
    EXPECT_EQ(resolver.resolveComposedString(types.first()->emailBody()),
              "Dear Mr Weber,\n\nplease find attached our Invoice 0001.\n\nKind regards");
}

// Client, item and project numbers each get the four-digit counter format and a stored counter of
// 0. hasParameter checks that the counter is really saved, because toInt on an invalid QVariant
// also gives 0.
TEST_F(INDBDefaultContentTest, NumberTypes_HaveTheirFormatAndACounterThatHandedOutNothingYet)
{
    ManagedObjectContext &context = createAndReopen(fullPreferences());
    const QStringList types = INDBDefaults::numberTypes();
    ASSERT_EQ(types, QStringList({ "Client", "Item", "Project" }));
    for (const QString &type : types) {
        EXPECT_EQ(ContextParameters::parameterObjectValueForName(context, "INNumberFormat" + type),
                  QVariant("<t><counter_4>counter</counter_4></t>"))
            << type.toStdString();
        EXPECT_EQ(ContextParameters::parameterObjectValueForName(context, "INCounter" + type).toInt(), 0)
            << type.toStdString();
        EXPECT_TRUE(hasParameter(context, "INCounter" + type)) << type.toStdString();
    }
}

// Assigning the next number to a fresh client, item or project raises its counter from 0 to 1, and
// the four-digit format turns that into "0001".
TEST_F(INDBDefaultContentTest, FirstClientItemAndProject_AreNumberedOne)
{
    ManagedObjectContext &context = createAndReopen(fullPreferences());
    for (const char *entity : { "Client", "Item", "Project" }) {
        ManagedObject *object = context.insertNewObject(QString::fromLatin1(entity));
        INNumberRoll::assignNextNumberToEntity(*object);
        EXPECT_EQ(object->valueForKey("counterValue").toInt(), 1) << entity;
        EXPECT_EQ(object->valueForKey("nr").toString(), "0001") << entity;
    }
}

// Wizard values override the defaults: INUsesGrossPrices is true, INBackupFileLimit is 4 and the
// address format is the one the wizard gave.
TEST_F(INDBDefaultContentTest, ParametersAndAddressFormat_AreCopiedOverTheDefaults)
{
    ManagedObjectContext &context = createAndReopen(fullPreferences());
    INDocumentParams *params = document->params();
    ASSERT_TRUE(params);
    EXPECT_EQ(params->valueForKey("INUsesGrossPrices"), QVariant(true));
    EXPECT_EQ(params->valueForKey("INBackupFileLimit").toInt(), 4);
    EXPECT_EQ(params->valueForKey("INDefaultAddressFormat"), QVariant("<t><recipient/><_new.line_/><city/></t>"));
    // The defaults of the open sequence fill what the wizard left out.
    EXPECT_EQ(params->valueForKey("INMakesBackupOnClose"), QVariant(true));
    EXPECT_EQ(ContextParameters::parameterObjectValueForName(context, "INDefaultMaleSalutation"),
              INDBDefaults::defaultParams().value("INDefaultMaleSalutation"));
}

// Without an addressFormat key, INDefaultAddressFormat equals the value in
// INDBDefaults::defaultParams().
TEST_F(INDBDefaultContentTest, NoAddressFormat_KeepsTheDefaultOne)
{
    QVariantMap preferences = fullPreferences();
    preferences.remove("addressFormat");
    ManagedObjectContext &context = createAndReopen(preferences);
    EXPECT_EQ(ContextParameters::parameterObjectValueForName(context, "INDefaultAddressFormat"),
              INDBDefaults::defaultParams().value("INDefaultAddressFormat"));
}

// These indexes all fail defaultIndexAmong's rule: 1 of a one-entry locale list, -1 for taxes, 2
// of two units and 1.5 for payment types. So none of those default parameters is stored. Every
// currency, unit, payment type and entry type and all twelve layouts are still made.
TEST_F(INDBDefaultContentTest, OutOfRangeDefaultIndexes_SetNoDefaultAndMakeEverythingElse)
{
    QVariantMap preferences = fullPreferences();
    preferences["defaultLocaleIndex"] = 1;
    preferences["defaultTaxIndex"] = -1;
    preferences["defaultUnitIndex"] = 2;
    preferences["defaultPaymentTypeIndex"] = 1.5;
    ManagedObjectContext &context = createAndReopen(preferences);
    EXPECT_FALSE(hasParameter(context, "INDefaultCurrency"));
    EXPECT_FALSE(hasParameter(context, "INDefaultUnit"));
    EXPECT_FALSE(hasParameter(context, "INDefaultPaymentType"));
    // The first tax group is the default as the first of its kind, whatever the preferences say.
    EXPECT_EQ(MOTaxGroup::defaultTaxGroupInManagedObjectContext(context), fetchAll<MOTaxGroup>(context).first());

    EXPECT_EQ(fetchAll<MOCurrency>(context).size(), 1);
    EXPECT_EQ(fetchAll<MOUnit>(context).size(), 2);
    EXPECT_EQ(fetchAll<MOPaymentType>(context).size(), 2);
    EXPECT_EQ(fetchAll<MOEntryType>(context).size(), 6);
    EXPECT_EQ(fetchAll<MOLayout>(context).size(), 12);
}

// defaultIndexAmong accepts a whole number below count, given as an int, a double, a decimal or a
// numeric string. An absent value means 0 when the list is not empty. Negative, too large,
// fractional or non-numeric values give nullopt; for example 2 of 2 is out of range and 0.5 is not
// whole.
TEST(INDBDefaultContent, DefaultIndex_NamesAWholeNumberWithinTheList)
{
    const struct
    {
        QVariant value;
        qsizetype count;
        std::optional<qsizetype> index;
    } cases[] = {
        { QVariant(), 2, 0 },
        { QVariant(), 0, std::nullopt },
        { 1, 2, 1 },
        { 2, 2, std::nullopt },
        { -1, 2, std::nullopt },
        { 1.0, 2, 1 },
        { 0.5, 2, std::nullopt },
        { "1", 2, 1 },
        { "first", 2, std::nullopt },
        { QVariant::fromValue(Decimal(1)), 2, 1 },
    };
    for (const auto &test : cases)
        EXPECT_EQ(INDBDefaultContent::defaultIndexAmong(test.value, test.count), test.index)
            << test.value.toString().toStdString() << " of " << test.count;
}

// The importer fails for "Reminder" and "ClientReport". Twelve shipped layouts less these two
// leaves 10, INLayoutClientReport is never stored, and the Reminder type still ends up with a
// layout.
TEST_F(INDBDefaultContentTest, LayoutThatCannotBeImported_IsLeftOutAndItsTypeFallsBack)
{
    failingLayouts = QStringList { "Reminder", "ClientReport" };
    ManagedObjectContext &context = createAndReopen(fullPreferences());
    EXPECT_EQ(fetchAll<MOLayout>(context).size(), 10);
    EXPECT_FALSE(hasParameter(context, "INLayoutClientReport"));
    MOEntryType *reminder = MOEntryType::entryTypeForTypeName("Reminder", context);
    ASSERT_TRUE(reminder);
    // No layout of its own: the last layout for standalone documents stands in.
    EXPECT_EQ(reminder->valueForKey("layout"),
              MOEntryType::entryTypeForTypeName("Invoice", context)->valueForKey("layout"));
}

// Each case spoils one key of an otherwise full set of preferences. Creation must then fail with
// the given message and register no document with the shared controller. The package must still
// open, but with no store owner, currency, client group or payment type.
TEST_F(INDBDefaultContentTest, UnusablePreferences_AreRefusedAndLeaveAnEmptyDatabase)
{
    const struct
    {
        const char *key;
        QVariant value;
        const char *message;
    } cases[] = {
        { "storeOwner", QVariantMap { { "company", "Acme" }, { "shoeSize", 44 } },
          "“shoeSize” is no property of StoreOwner." },
        { "locales", QVariantList { "de_DE", "en" }, "The locale “en” has no currency." },
        { "locales", "de_DE", "The new-database setting “locales” is not a list." },
        { "taxes", QVariantList { QVariantMap { { "name", "VAT" } } }, "The tax “VAT” has no rate." },
        { "units", QVariantList { QVariantMap { { "formatterId", 1 } } }, "A unit of the new database has no name." },
        { "paymentTypes", QVariantList { QVariantMap { { "name", "Cash" }, { "discountRate", "a lot" } } },
          "“discountRate” of PaymentType cannot be “a lot”." },
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.key);
        QVariantMap preferences = fullPreferences();
        // Only the named key is replaced, so each case's message comes from that key alone.
        preferences[test.key] = test.value;
        Error error;
        EXPECT_FALSE(create(preferences, &error));
        EXPECT_EQ(error.localizedDescription(), test.message);
        EXPECT_TRUE(INDocumentController::sharedDocumentController().documents().isEmpty());

        // Each case reopens the same package path and closes it before the next case creates a
        // database there again.
        INPersistentDocument reopened(modelServices());
        ASSERT_TRUE(reopened.open(packagePath(), &error)) << error.toString().toStdString();
        ManagedObjectContext &context = *reopened.managedObjectContext();
        EXPECT_TRUE(fetchAll<MOStoreOwner>(context).isEmpty());
        EXPECT_TRUE(fetchAll<MOCurrency>(context).isEmpty());
        EXPECT_TRUE(fetchAll<MOClientGroup>(context).isEmpty());
        EXPECT_TRUE(fetchAll<MOPaymentType>(context).isEmpty());
        ASSERT_TRUE(reopened.close(&error)) << error.toString().toStdString();
    }
}
