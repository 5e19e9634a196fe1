#include "Workbench/Settings/INWorkbenchSettingsController.h"

#include "Platform/Foundation/StringTables.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "Workbench/Content/INContentControllerRegistry.h"
#include "Workbench/Settings/INPreferenceAdvancedController.h"
#include "Workbench/Settings/INPreferenceCurrenciesViewController.h"
#include "Workbench/Settings/INPreferenceCustomFieldsViewController.h"
#include "Workbench/Settings/INPreferenceDocumentTypesViewController.h"
#include "Workbench/Settings/INPreferenceEmailViewController.h"
#include "Workbench/Settings/INPreferenceNrFormatterViewController.h"
#include "Workbench/Settings/INPreferenceOrganizationViewController.h"
#include "Workbench/Settings/INPreferencePaymentTypesViewController.h"
#include "Workbench/Settings/INPreferenceSalutationViewController.h"
#include "Workbench/Settings/INPreferenceSyncViewController.h"
#include "Workbench/Settings/INPreferenceTaxesViewController.h"
#include "Workbench/Settings/INPreferenceUnitsViewController.h"
#include "Workbench/Support/ClassRegistry.h"
#include "Workbench/View/INWorkbenchDetailViewController.h"

#include <QTableView>

namespace {

using PageRegistry = ClassRegistry<INWorkbenchDetailViewController *, INWorkbench *, QString>;

struct Page
{
    const char *title;
    const char *identifier;
    int relevance;
    const char *desc;
    const char *image;
    const char *nib;
    const char *className;
};

// "Taxes" and "Units" share relevance 4.
constexpr Page kPages[] = {
    { "Organization", "General", 1, "Information about your company", "preferences-system", "PreferencesOrganization",
      "INPreferenceOrganizationViewController" },
    { "Payments", "PaymentTypes", 2, "Payment types and conditions", "wallet-open", "PreferencesPaymentTypes",
      "INPreferencePaymentTypesViewController" },
    { "Currencies", "Currencies", 3, "Currency, exchange and display format", "view-currency-list",
      "PreferencesCurrencies", "INPreferenceCurrenciesViewController" },
    { "Taxes", "Taxes", 4, "Tax groups, item groups", "accessories-calculator", "PreferencesTaxes",
      "INPreferenceTaxesViewController" },
    { "Units", "Units", 4, "Units, quantities, format", "measure", "PreferencesUnits",
      "INPreferenceUnitsViewController" },
    { "Salutation", "Salutation", 5, "Salutation, address format", "im-user", "PreferencesSalutation",
      "INPreferenceSalutationViewController" },
    { "Nr. Formatter", "NrFormatter", 6, "Incrementing counter and formatting numbers", "format-list-ordered",
      "PreferencesNrFormatter", "INPreferenceNrFormatterViewController" },
    { "Document Types", "DocumentTypes", 7, "Templates for document types", "document-multiple",
      "PreferencesDocumentTypes", "INPreferenceDocumentTypesViewController" },
    { "Custom Fields", "CustomFields", 8, "User defined fields", "insert-text", "PreferencesCustomFields",
      "INPreferenceCustomFieldsViewController" },
    { "Email Settings", "Email", 9, "Email templates and SMTP settings", "mail-message", "PreferencesEmail",
      "INPreferenceEmailViewController" },
    { "Advanced Settings", "Advanced", 10, "Miscellaneous settings", "configure", "PreferencesAdvanced",
      "INPreferenceAdvancedController" },
    // The sync state is offered as a page of its own, after the others.
    { "Sync", "Sync", 11, "Devices and changes of this database", "view-refresh", "PreferencesSync",
      "INPreferenceSyncViewController" },
};

template<class Page> void registerPage(const char *className)
{
    INWorkbenchSettingsController::registerPageClass(
        QString::fromLatin1(className),
        [](INWorkbench *workbench, const QString &nibName) -> INWorkbenchDetailViewController * {
            return new Page(workbench, nibName);
        });
}

} // namespace

INWorkbenchSettingsController::INWorkbenchSettingsController(INWorkbench *workbench, QObject *parent)
    : INWorkbenchContentController(workbench, parent)
{
    setTitle(localizedAppString(QStringLiteral("Settings")));
    for (const Page &page : kPages) {
        if (!PageRegistry::shared().isRegistered(QString::fromLatin1(page.className)))
            continue;
        m_settings.append(
            QVariantMap { { QStringLiteral("title"), localizedAppString(QString::fromLatin1(page.title)) },
                          { QStringLiteral("identifier"), QString::fromLatin1(page.identifier) },
                          { QStringLiteral("relevance"), page.relevance },
                          { QStringLiteral("desc"), localizedAppString(QString::fromLatin1(page.desc)) },
                          { QStringLiteral("image"), QString::fromLatin1(page.image) },
                          { QStringLiteral("nib"), QString::fromLatin1(page.nib) },
                          { QStringLiteral("class"), QString::fromLatin1(page.className) } });
    }
    arrayController()->setContent(m_settings);
}

INWorkbenchSettingsController::~INWorkbenchSettingsController() = default;

void INWorkbenchSettingsController::registerController()
{
    INContentControllerRegistry::registerController<INWorkbenchSettingsController>(
        QString::fromLatin1(INWorkbench::kSettingsControllerKey));
    registerPage<INPreferencePaymentTypesViewController>("INPreferencePaymentTypesViewController");
    registerPage<INPreferenceTaxesViewController>("INPreferenceTaxesViewController");
    registerPage<INPreferenceUnitsViewController>("INPreferenceUnitsViewController");
    registerPage<INPreferenceSalutationViewController>("INPreferenceSalutationViewController");
    registerPage<INPreferenceNrFormatterViewController>("INPreferenceNrFormatterViewController");
    registerPage<INPreferenceDocumentTypesViewController>("INPreferenceDocumentTypesViewController");
    registerPage<INPreferenceCustomFieldsViewController>("INPreferenceCustomFieldsViewController");
    registerPage<INPreferenceEmailViewController>("INPreferenceEmailViewController");
    registerPage<INPreferenceAdvancedController>("INPreferenceAdvancedController");
    registerPage<INPreferenceOrganizationViewController>("INPreferenceOrganizationViewController");
    registerPage<INPreferenceCurrenciesViewController>("INPreferenceCurrenciesViewController");
    registerPage<INPreferenceSyncViewController>("INPreferenceSyncViewController");
}

void INWorkbenchSettingsController::registerPageClass(const QString &className, PageFactory factory)
{
    PageRegistry::shared().registerClass(className, std::move(factory));
}

QVariantMap INWorkbenchSettingsController::settingforIdentifier(const QString &identifier) const
{
    for (const QVariant &setting : m_settings) {
        const QVariantMap page = setting.toMap();
        if (page.value(QStringLiteral("identifier")).toString() == identifier)
            return page;
    }
    return {};
}

INWorkbenchDetailViewController *INWorkbenchSettingsController::controllerForSetting(const QVariantMap &setting)
{
    const QString nib = setting.value(QStringLiteral("nib")).toString();
    if (nib.isEmpty() || !workbench())
        return nullptr;
    if (INWorkbenchDetailViewController *made = m_controllers.value(nib))
        return made;
    INWorkbenchDetailViewController *controller
        = PageRegistry::shared().make(setting.value(QStringLiteral("class")).toString(), workbench(), nib);
    if (!controller)
        return nullptr;
    controller->setParent(this);
    controller->setTitle(setting.value(QStringLiteral("title")).toString());
    m_controllers.insert(nib, controller);
    return controller;
}

INWorkbenchDetailViewController *
INWorkbenchSettingsController::controllerForSettingWithIdentifier(const QString &identifier)
{
    return controllerForSetting(settingforIdentifier(identifier));
}

bool INWorkbenchSettingsController::selectSettingWithIdentifier(const QString &identifier)
{
    const QVariantMap setting = settingforIdentifier(identifier);
    return !setting.isEmpty() && arrayController()->selectObject(setting);
}

void INWorkbenchSettingsController::viewDidLoad()
{
    INWorkbenchContentController::viewDidLoad();
    // The pages' titles are short: their column shows them whole, the descriptions take the rest.
    if (QTableView *table = tableView())
        table->resizeColumnToContents(0);
}

QStringList INWorkbenchSettingsController::availableSortDescriptorKeyPaths() const
{
    return { QStringLiteral("title"), QStringLiteral("relevance") };
}

QList<ArrangedColumn> INWorkbenchSettingsController::columns() const
{
    return { ArrangedColumn(QStringLiteral("title"), QStringLiteral("title"), QStringLiteral("Settings")),
             ArrangedColumn(QStringLiteral("desc"), QStringLiteral("desc"), QStringLiteral("Description")) };
}

void INWorkbenchSettingsController::updateDetailViewControllersWithRepresentedObject(const QVariant &object)
{
    if (INWorkbenchDetailViewController *page = controllerForSetting(object.toMap()))
        setDetailViewControllers({ page });
    ManagedObjectContext *context = managedObjectContext();
    INWorkbenchContentController::updateDetailViewControllersWithRepresentedObject(
        context ? QVariant::fromValue(static_cast<QObject *>(context)) : QVariant());
}
