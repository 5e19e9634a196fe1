/*
 * Adds a category from a title typed in a sheet. registerAction puts a factory for the class name
 * into the shared action registry. performWithWorkbench builds the "Category" form in a dialog,
 * presets its title attribute and runs it as a sheet on the workbench window. The sheet's
 * controller is kept in m_sheet, and the completion reads the title back from it. The weak pointer
 * and the QPointer check that the action and the workbench still exist when the sheet ends.
 */
#include "Workbench/Catalog/INMakeCategoryAction.h"

#include "Model/Entities/MOCategory.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ViewsAndControls/Sheets/INWindowController.h"
#include "ViewsAndControls/Sheets/InterfaceServices.h"
#include "Workbench/Actions/INWorkbenchActionRegistry.h"
#include "Workbench/Application/INApplicationServices.h"
#include "Workbench/Workbench/INWorkbench.h"

#include "ui_Category.h"

#include <QMainWindow>
#include <QPointer>

INMakeCategoryAction::INMakeCategoryAction()
{
    setTitle(localizedAppString(QStringLiteral("New Catalog")));
    setImageNamed(QStringLiteral("add_item"));
}

INMakeCategoryAction::~INMakeCategoryAction() = default;

void INMakeCategoryAction::registerAction()
{
    INWorkbenchActionRegistry::shared().registerClass(QStringLiteral("INMakeCategoryAction"), [](const QVariantMap &) {
        return std::make_shared<INMakeCategoryAction>();
    });
}

void INMakeCategoryAction::performWithWorkbench(INWorkbench &workbench)
{
    // Without the interface services or their sheet runner the command does nothing.
    SheetRunner *runner = workbench.services().interface ? workbench.services().interface->sheets : nullptr;
    if (!runner)
        return;
    // Each run replaces m_sheet, destroying the controller of any earlier sheet.
    m_sheet = std::make_unique<INWindowController>([](QDialog *dialog) {
        Ui::Category form;
        form.setupUi(dialog);
    });
    // Preset to an empty string, so OK with nothing typed gives an empty title rather than no
    // value.
    m_sheet->attributes().setValueForKey(QString(), QStringLiteral("title"));
    QPointer<INWorkbench> target(&workbench);
    // The action is shared; it stays alive while a menu or pane holds it, and the sheet with it.
    std::weak_ptr<INWorkbenchAction> self = weak_from_this();
    m_sheet->beginSheet(workbench.window(), *runner, [this, self, target](int returnCode) {
        // Only return code 1, the dialog's accept, adds a category; a cancelled sheet, a destroyed
        // workbench or an expired action leaves the store as it was.
        if (self.expired() || !target || returnCode != 1)
            return;
        ManagedObjectContext *context = target->managedObjectContext();
        if (!context)
            return;
        // The cast checks that the inserted object really is a category before its title is set.
        auto *category = dynamic_cast<MOCategory *>(context->insertNewObject(QString::fromLatin1(MOCategory::kEntityName)));
        if (!category)
            return;
        category->setTitle(m_sheet->attributes().valueForKey(QStringLiteral("title")).toString());
        target->selectSidebarNodeWithRepresentedObject(KeyValue::fromObject(category));
    });
}
