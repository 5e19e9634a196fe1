/*
 * The settings pane of a workbench. registerController puts the pane and each page class, keyed by
 * its Qt class name, into shared registries. The constructor reads the page descriptions from the
 * JSON resource, keeps those whose class is registered, localizes their texts and hands the list
 * to the array controller. When a description is chosen,
 * updateDetailViewControllersWithRepresentedObject makes or reuses its page, keyed by "nib". It
 * then passes the managed object context, not the description, to the base class. Page classes
 * must be registered before the constructor runs, or their pages are left out.
 */
#include "Workbench/Settings/INWorkbenchSettingsController.h"

#include "Platform/Foundation/StringTables.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Storage/Defaults/INDBDefaults.h"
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

// The pages, as the settings list describes them ("title", "identifier", "relevance", "desc", "image",
// "nib", "class"); titles and descriptions in English.
const QString kPagesResource = QStringLiteral(":/Settings/SettingsPages.json");

// A fold expression: one registerPageClass call per type in the pack. The key is the metaobject's
// class name, which must equal a description's "class" for that page to be listed.
template<class... Pages> void registerPages()
{
    (INWorkbenchSettingsController::registerPageClass(
         QString::fromLatin1(Pages::staticMetaObject.className()),
         [](INWorkbench *workbench, const QString &nibName) -> INWorkbenchDetailViewController * {
             // Each page type needs a (workbench, name) constructor. The page is made without a
             // parent; controllerForSetting adopts it.
             return new Pages(workbench, nibName);
         }),
     ...);
}

} // namespace

INWorkbenchSettingsController::INWorkbenchSettingsController(INWorkbench *workbench, QObject *parent)
    : INWorkbenchContentController(workbench, parent)
{
    setTitle(localizedAppString(QStringLiteral("Settings")));
    // A resource that is not a list yields no pages.
    for (const QVariant &description : INDBDefaults::readJsonResource(kPagesResource).toList()) {
        QVariantMap page = description.toMap();
        // A description whose class is not registered is skipped, so settings() lists only pages
        // that can be made.
        if (!PageRegistry::shared().isRegistered(page.value(QStringLiteral("class")).toString()))
            continue;
        // The English text is the lookup key into the application's string tables.
        for (const QString &key : { QStringLiteral("title"), QStringLiteral("desc") })
            page.insert(key, localizedAppString(page.value(key).toString()));
        // Stored as a number so sorting by relevance compares values: as text, "10" would sort
        // before "9".
        page.insert(QStringLiteral("relevance"), page.value(QStringLiteral("relevance")).toInt());
        m_settings.append(page);
    }
    arrayController()->setContent(m_settings);
}

INWorkbenchSettingsController::~INWorkbenchSettingsController() = default;

void INWorkbenchSettingsController::registerController()
{
    INContentControllerRegistry::registerController<INWorkbenchSettingsController>(
        QString::fromLatin1(INWorkbench::kSettingsControllerKey));
    registerPages<INPreferenceOrganizationViewController, INPreferencePaymentTypesViewController,
                  INPreferenceCurrenciesViewController, INPreferenceTaxesViewController, INPreferenceUnitsViewController,
                  INPreferenceSalutationViewController, INPreferenceNrFormatterViewController,
                  INPreferenceDocumentTypesViewController, INPreferenceCustomFieldsViewController,
                  INPreferenceEmailViewController, INPreferenceAdvancedController, INPreferenceSyncViewController>();
}

void INWorkbenchSettingsController::registerPageClass(const QString &className, PageFactory factory)
{
    PageRegistry::shared().registerClass(className, std::move(factory));
}

QVariantMap INWorkbenchSettingsController::settingforIdentifier(const QString &identifier) const
{
    // A linear search; with duplicate identifiers, the first description wins.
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
    // The nib name keys the cache, so a description without one never gets a page.
    if (nib.isEmpty() || !workbench())
        return nullptr;
    // A cached page is returned as it is, titled when first made. Two descriptions with the same
    // nib share one page even if their classes differ.
    if (INWorkbenchDetailViewController *made = m_controllers.value(nib))
        return made;
    INWorkbenchDetailViewController *controller
        = PageRegistry::shared().make(setting.value(QStringLiteral("class")).toString(), workbench(), nib);
    if (!controller)
        return nullptr;
    // Parented to the pane so the page lives as long as the pane; m_controllers holds plain
    // pointers to these children.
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
    // An unknown identifier answers false without touching the selection.
    return !setting.isEmpty() && arrayController()->selectObject(setting);
}

void INWorkbenchSettingsController::viewDidLoad()
{
    // The base class runs first, so tableView() can return the table before column 0 is fitted.
    INWorkbenchContentController::viewDidLoad();
    // The pages' titles are short: their column shows them whole, the descriptions take the rest.
    if (QTableView *table = tableView())
        table->resizeColumnToContents(0);
}

QStringList INWorkbenchSettingsController::availableSortDescriptorKeyPaths() const
{
    // These keys are keys of the page descriptions, the objects the array controller arranges.
    return { QStringLiteral("title"), QStringLiteral("relevance") };
}

QList<ArrangedColumn> INWorkbenchSettingsController::columns() const
{
    // The key paths name description keys; "desc" is shown under "Description".
    return { ArrangedColumn(QStringLiteral("title"), QStringLiteral("title"), QStringLiteral("Title")),
             ArrangedColumn(QStringLiteral("desc"), QStringLiteral("desc"), QStringLiteral("Description")) };
}

void INWorkbenchSettingsController::updateDetailViewControllersWithRepresentedObject(const QVariant &object)
{
    // With no page for the object, the detail views are left as they were.
    if (INWorkbenchDetailViewController *page = controllerForSetting(object.toMap()))
        setDetailViewControllers({ page });
    // The pages work on the database, so the base class receives the context. Without one it
    // receives an invalid variant.
    ManagedObjectContext *context = managedObjectContext();
    INWorkbenchContentController::updateDetailViewControllersWithRepresentedObject(
        context ? QVariant::fromValue(static_cast<QObject *>(context)) : QVariant());
}
