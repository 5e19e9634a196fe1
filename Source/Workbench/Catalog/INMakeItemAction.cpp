/*
 * Adds a new item with default values and files it under a category. The item comes from
 * INItemController on the workbench's context. The category is the represented object of the
 * current content controller when that is a category, otherwise the context's default category.
 * The item is then selected under the catalogue controller key.
 */
#include "Workbench/Catalog/INMakeItemAction.h"

#include "Model/Controllers/INItemController.h"
#include "Model/Entities/MOCategory.h"
#include "Model/Entities/MOItem.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Workbench/Actions/INWorkbenchActionRegistry.h"
#include "Workbench/Content/INWorkbenchContentController.h"
#include "Workbench/Workbench/INWorkbench.h"

INMakeItemAction::INMakeItemAction()
{
    setTitle(localizedAppString(QStringLiteral("Add Item")));
    setImageNamed(QStringLiteral("add_item"));
}

void INMakeItemAction::registerAction()
{
    INWorkbenchActionRegistry::shared().registerClass(QStringLiteral("INMakeItemAction"), [](const QVariantMap &) {
        return std::make_shared<INMakeItemAction>();
    });
}

void INMakeItemAction::performWithWorkbench(INWorkbench &workbench)
{
    ManagedObjectContext *context = workbench.managedObjectContext();
    if (!context)
        return;
    // TearNext is passed straight to createDefaultItem, which makes and numbers the item.
    MOItem *item = INItemController(*context).createDefaultItem(NumberTearing::TearNext);
    INWorkbenchContentController *current = workbench.currentContentController();
    // Any other represented object, or no current controller, leaves the category null here.
    auto *category = current ? dynamic_cast<MOCategory *>(KeyValue::object(current->representedObject())) : nullptr;
    if (!category)
        category = MOCategory::defaultCategory(*context);
    item->setCategory(category);
    // The category goes along as the third argument, or an empty variant when even the default is
    // missing.
    workbench.selectObjectWithRepresentedObject(KeyValue::fromObject(item),
                                                QString::fromLatin1(INWorkbench::kCatalogControllerKey),
                                                category ? KeyValue::fromObject(category) : QVariant());
}
