/*
 * Checks the controller that shows an object's custom fields. The tests cover which fields appear
 * and in what order, when a value record is created, that fields named with "@" stay out of it and
 * out of the line popover, and the configure button that pushes the field settings. Fields are
 * Attribute objects inserted straight into the workbench's context, each with a kind, an order, a
 * visibility and a default. The controller gets its object through setRepresentedObject, and its
 * rows are read back through fields() and editorForField. Value records are counted with a fetch
 * on AttributeValue.
 */
#include "Workbench/Catalog/PanesWindowFixture.h"

#include "Model/Controllers/INEntryController.h"
#include "Model/Controllers/INEntryLineItemController.h"
#include "Model/Controllers/INItemController.h"
#include "Model/Entities/MOAttribute.h"
#include "Model/Entities/MOAttributeValue.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOLineItem.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Workbench/CustomFields/INAttributesViewController.h"
#include "Workbench/Documents/INEntryLineItemsEditor.h"
#include "Workbench/Documents/INLineItemPopoverViewController.h"
#include "Workbench/Settings/INPreferenceCustomFieldsViewController.h"
#include "Workbench/View/INNavigationViewController.h"
#include "Workbench/View/INWorkbenchViewController.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

namespace {

using namespace WorkbenchWindowTest;

class INAttributesViewControllerTest : public PanesWindowFixture
{
protected:
    // Inserts an Attribute for the given kind. The order sets its place among the rows, visible
    // false keeps it out, and the default is expected to show as placeholder text.
    static MOAttribute *field(ManagedObjectContext &context, const char *attributeContext, const char *name, int order,
                              bool visible = true, const char *defaultValue = "")
    {
        auto *attribute = context.insertNewObject<MOAttribute>(QStringLiteral("Attribute"));
        attribute->setContext(QString::fromLatin1(attributeContext));
        attribute->setName(QString::fromLatin1(name));
        attribute->setOrder(order);
        attribute->setVisible(visible);
        attribute->setDefaultValue(QString::fromLatin1(defaultValue));
        return attribute;
    }
    static QStringList names(const INAttributesViewController &controller)
    {
        QStringList shown;
        for (const INAttributeField &row : controller.fields())
            shown.append(row.name());
        return shown;
    }
    // Counts every AttributeValue in the context, so a test can see whether showing or typing
    // created a record.
    static qsizetype valueRecords(ManagedObjectContext &context)
    {
        return context.countForFetchRequest(FetchRequest(QStringLiteral("AttributeValue")));
    }
};

// Visible fields of the object's kind show in their order; hidden ones and the application's own "@"
// fields never do, and the rows follow a field hidden elsewhere at once.
TEST_F(INAttributesViewControllerTest, Rows_AreTheVisibleFieldsOfTheKind_WithoutAtFields)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    // Every field below is for the Item kind except Region, which belongs to Client and must not
    // appear for the item.
    MOItem *saw = INItemController(context).createDefaultItem(NumberTearing::TearNext);
    MOAttribute *colour = field(context, "Item", "Colour", 2);
    // Weight is inserted after Colour but has the lower order, 1 against 2.
    field(context, "Item", "Weight", 1);
    field(context, "Item", "Secret", 3, false);
    field(context, "Item", "@sync", 4);
    field(context, "Client", "Region", 0);

    INAttributesViewController controller;
    controller.view();
    controller.setRepresentedObject(KeyValue::fromObject(saw));
    // The rows follow the order field, not insertion: Weight (1) then Colour (2). Secret is
    // hidden, @sync starts with "@" and Region is another kind, so all three are left out.
    EXPECT_EQ(names(controller), (QStringList { QStringLiteral("Weight"), QStringLiteral("Colour") }));
    EXPECT_TRUE(controller.editorForField(QStringLiteral("Colour")));
    // An "@" field has no row, so it has no editor either.
    EXPECT_FALSE(controller.editorForField(QStringLiteral("@sync")));

    // Colour is hidden on the attribute itself, without telling the controller; after settling its
    // row must be gone.
    colour->setVisible(false);
    settle();
    EXPECT_EQ(names(controller), QStringList { QStringLiteral("Weight") });

    // An empty object clears the rows.
    controller.setRepresentedObject({});
    EXPECT_TRUE(controller.fields().isEmpty());
}

// Showing a field makes no value record, a default shows as placeholder, and the first value typed makes
// one record.
TEST_F(INAttributesViewControllerTest, ShowingMakesNoValue_TypingMakesOne)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    MOItem *saw = INItemController(context).createDefaultItem(NumberTearing::TearNext);
    // Colour defaults to black.
    field(context, "Item", "Colour", 0, true, "black");
    settle();
    // The count is taken after settling, so records made by the item or the field themselves are
    // in the baseline.
    const qsizetype before = valueRecords(context);

    INAttributesViewController controller;
    controller.view()->show();
    controller.setRepresentedObject(KeyValue::fromObject(saw));
    QLineEdit *editor = controller.editorForField(QStringLiteral("Colour"));
    ASSERT_TRUE(editor);
    // The default shows only as placeholder; the text stays empty, so nothing counts as typed.
    EXPECT_EQ(editor->text(), QString());
    EXPECT_EQ(editor->placeholderText(), QStringLiteral("black"));
    // Leaving the field untouched writes nothing.
    editor->setFocus();
    // Return in the untouched editor must create no record.
    QTest::keyClick(editor, Qt::Key_Return);
    settle();
    EXPECT_EQ(valueRecords(context), before);
    // Both the record count and the item's own lookup of Colour show that no value exists.
    EXPECT_EQ(saw->attributeValueForName(QStringLiteral("Colour"), false), nullptr);

    QTest::keyClicks(editor, QStringLiteral("red"));
    QTest::keyClick(editor, Qt::Key_Return);
    settle();
    // Typing red and pressing Return adds exactly one record, and it holds red.
    EXPECT_EQ(valueRecords(context), before + 1);
    ASSERT_TRUE(saw->attributeValueForName(QStringLiteral("Colour"), false));
    EXPECT_EQ(saw->attributeValueForName(QStringLiteral("Colour"), false)->value(), QStringLiteral("red"));

}

// The line popover shows the line fields users fill, never "@" ones.
TEST_F(INAttributesViewControllerTest, LinePopover_HidesAtFields)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    MOEntry *invoice = INEntryController(context).createDefaultEntryWithTypeName(QStringLiteral("Invoice"));
    MOLineItem *line = INEntryLineItemController(context).insertDefaultLineItemWithType(MOLineItem::kItem, 0, invoice);
    // The line's own attributeContext names its kind, so Batch and @origin are fields for lines of
    // this type.
    field(context, qPrintable(line->attributeContext()), "Batch", 0);
    field(context, qPrintable(line->attributeContext()), "@origin", 1);
    INEntryLineItemsEditor editor(context);
    editor.setEntry(invoice);
    // The popover is built on the line editor, which is given the invoice first.
    INLineItemPopoverViewController popover(editor);
    popover.setRepresentedObject(KeyValue::fromObject(line));
    QStringList shown;
    for (const MOAttribute *attribute : popover.fields())
        shown.append(attribute->name());
    EXPECT_EQ(shown, QStringList { QStringLiteral("Batch") });
}

// On an item's page, "Custom Fields…" pushes the custom-field settings with the items' fields chosen,
// titled with the item's name; a page without a window to push in shows no such button.
TEST_F(INAttributesViewControllerTest, ConfigureButton_PushesTheSettingsOfTheObjectsKind)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    MOItem *saw = INItemController(context).createDefaultItem(NumberTearing::TearNext);
    saw->setTitle(QStringLiteral("Saw"));
    field(context, "Item", "Colour", 0);
    workbench->window()->show();
    // This controller has no workbench and so nowhere to push the settings; its configure button
    // stays hidden.
    INAttributesViewController alone;
    alone.setRepresentedObject(KeyValue::fromObject(saw));
    // isVisibleTo is asked relative to the controller's view, so the answer does not depend on the
    // view being shown on screen.
    EXPECT_FALSE(alone.view()->findChild<QToolButton *>(QStringLiteral("configureButton"))->isVisibleTo(alone.view()));

    INAttributesViewController controller;
    controller.setWorkbench(workbench);
    controller.setRepresentedObject(KeyValue::fromObject(saw));
    auto *button = controller.view()->findChild<QToolButton *>(QStringLiteral("configureButton"));
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isVisibleTo(controller.view()));
    button->click();
    settle();
    // Waits past the navigation transition, so the pushed settings are the current view when
    // checked.
    QTest::qWait(INNavigationViewController::kTransitionMilliseconds + 50);
    settle();
    INPreferenceCustomFieldsViewController *settings = controller.settingViewController();
    ASSERT_TRUE(settings);
    // The settings open on the item's kind and take the item's title, Saw.
    EXPECT_EQ(settings->selectedContext(), saw->attributeContext());
    EXPECT_EQ(settings->title(), QStringLiteral("Saw"));
    EXPECT_EQ(workbench->workbenchViewController()->detailNavigationViewController()->currentViewController(), settings);

    controller.setRepresentedObject({});
    EXPECT_FALSE(button->isVisibleTo(controller.view())) << "nothing to configure without an object";
}

} // namespace
