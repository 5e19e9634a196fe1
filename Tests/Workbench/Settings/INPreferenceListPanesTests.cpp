#include "Workbench/Settings/SettingsTestFixture.h"

#include "Model/Controllers/INEntryController.h"
#include "Model/Entities/MOAttribute.h"
#include "Model/Entities/MOClientGroup.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOItemGroup.h"
#include "Model/Entities/MOLayout.h"
#include "Model/Entities/MOPaymentType.h"
#include "Model/Entities/MOTaxGroup.h"
#include "Model/Entities/MOTaxRule.h"
#include "Model/Entities/MOUnit.h"
#include "Model/Parameters/INProxyParams.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Undo/UndoManager.h"
#include "Tokens/VQToken.h"
#include "ViewsAndControls/Bindings/Binder.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "ViewsAndControls/Tokens/VQTokenField.h"
#include "Workbench/Settings/INPreferenceCustomFieldsViewController.h"
#include "Workbench/Settings/INPreferenceDocumentTypesViewController.h"
#include "Workbench/Settings/INPreferenceFormatterItemProxy.h"
#include "Workbench/Settings/INPreferenceNrFormatterViewController.h"
#include "Workbench/Settings/INPreferencePaymentTypesViewController.h"
#include "Workbench/Settings/INPreferenceSalutationViewController.h"
#include "Workbench/Settings/INPreferenceTaxesViewController.h"
#include "Workbench/Settings/INPreferenceUnitsViewController.h"
#include "Workbench/Settings/INReorderableTableView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

using namespace SettingsTest;

class INPreferenceListPanesTest : public SettingsFixture
{
protected:
    template<class T> QList<T *> all(const char *entity)
    {
        QList<T *> objects;
        for (ManagedObject *object : context().executeFetchRequest(FetchRequest(QString::fromLatin1(entity))))
            objects.append(dynamic_cast<T *>(object));
        return objects;
    }
    // Types the text into the field of the section's form and leaves it, as a user does.
    static void enter(INPreferenceListSection *section, const QString &keyPath, const QString &text)
    {
        auto *field = section->widget()->findChild<QLineEdit *>(keyPath + QStringLiteral("Field"));
        ASSERT_NE(field, nullptr) << keyPath.toStdString();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    void undo()
    {
        settle();
        context().undoManager()->undo();
        context().processPendingChanges();
        settle();
    }
    // Drags the row `from` of the section's table and drops it on the upper half of the row `onto` (the
    // row count: below the last row), as the mouse does; whether the table took the drop.
    bool drag(INPreferenceListSection *section, int from, int onto, INReorderableTableView *source = nullptr)
    {
        auto *table = section->widget()->findChild<INReorderableTableView *>(QStringLiteral("tableView"));
        EXPECT_NE(table, nullptr);
        if (!table)
            return false;
        const int rows = table->model()->rowCount();
        table->scrollTo(table->model()->index(qBound(0, onto, rows - 1), 0));
        const QPoint point = onto < rows ? QPoint(5, table->rowViewportPosition(onto) + 2)
                                         : QPoint(5, table->rowViewportPosition(rows - 1) + table->rowHeight(rows - 1) + 4);
        std::unique_ptr<QMimeData> data((source ? source : table)->dragData(from));
        QDragEnterEvent enter(point, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(table->viewport(), &enter);
        QDragMoveEvent move(point, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(table->viewport(), &move);
        if (!move.isAccepted())
            return false;
        QDropEvent drop(point, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(table->viewport(), &drop);
        settle();
        return drop.isAccepted();
    }
    void showWindow()
    {
        m_workbench->window()->resize(1180, 760);
        m_workbench->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_workbench->window()));
        settle();
    }
    QStringList orderedUnitNames()
    {
        QStringList names;
        for (ManagedObject *object : context().executeFetchRequest(FetchRequest(
                 QString::fromLatin1(MOUnit::kEntityName), {}, { SortDescriptor(QStringLiteral("order")) })))
            names.append(dynamic_cast<MOUnit *>(object)->displayString());
        return names;
    }
};

// A payment type is made, named in the form, undone, and refused deletion while documents use it, the
// refusal saying how many do.
TEST_F(INPreferenceListPanesTest, PaymentTypes_AddEditUndoAndDeleteRefusedInUse)
{
    auto *page = showPage<INPreferencePaymentTypesViewController>("PaymentTypes");
    ASSERT_NE(page, nullptr);
    INPreferenceListSection *list = page->section(0);
    const qsizetype before = all<MOPaymentType>(MOPaymentType::kEntityName).size();
    settle();
    auto *type = dynamic_cast<MOPaymentType *>(list->add());
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(list->selectedObject(), type);
    settle(); // adding and naming are two undo steps
    enter(list, QStringLiteral("name"), QStringLiteral("Direct debit"));
    EXPECT_EQ(type->name(), QStringLiteral("Direct debit"));
    undo();
    EXPECT_EQ(type->name(), QString());
    undo();
    EXPECT_EQ(all<MOPaymentType>(MOPaymentType::kEntityName).size(), before);

    auto *cash = dynamic_cast<MOPaymentType *>(list->add());
    ASSERT_NE(cash, nullptr);
    cash->setName(QStringLiteral("Cash"));
    for (const char *subject : { "Shop fitting", "Signage" }) {
        MOEntry *entry = INEntryController(context()).createDefaultEntryWithTypeName(QStringLiteral("Invoice"));
        entry->setSubject(QString::fromLatin1(subject));
        entry->setPaymentType(cash);
    }
    context().processPendingChanges();
    list->arrayController()->selectObject(KeyValue::fromObject(cash));
    QString why;
    EXPECT_FALSE(list->removeSelected(&why));
    EXPECT_FALSE(cash->isDeleted());
    EXPECT_TRUE(why.endsWith(QStringLiteral("2 objects use it."))) << why.toStdString();
    EXPECT_TRUE(WorkbenchTest::alertTexts(m_alerts).value(0).contains(QStringLiteral("2 objects use it.")));
    cash->setIsDefault(true);
    EXPECT_EQ(INPreferencePaymentTypesViewController::menuTitle(cash), QStringLiteral("Cash (Default)"));
    screenshot("settings-payment-types");
}

// A new unit has an empty name; moving renumbers all units; a move onto its own place writes nothing;
// a unit an item uses is not deleted, an unused one is, and undo brings it back.
TEST_F(INPreferenceListPanesTest, Units_AddReorderAndDelete)
{
    auto *page = showPage<INPreferenceUnitsViewController>("Units");
    ASSERT_NE(page, nullptr);
    INPreferenceListSection *list = page->section(0);
    for (const char *name : { "box", "hour" })
        MOUnit::insertUnitWithDisplayString(QString::fromLatin1(name), context());
    context().processPendingChanges();
    auto *unit = dynamic_cast<MOUnit *>(list->add());
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->displayString(), QString());
    unit->setDisplayString(QStringLiteral("crate"));
    context().processPendingChanges();
    const QStringList before = orderedUnitNames();
    ASSERT_GE(before.size(), 3);
    EXPECT_EQ(before.last(), QStringLiteral("crate"));

    ASSERT_TRUE(list->moveObject(before.size() - 1, 0));
    QStringList expected = before;
    expected.move(before.size() - 1, 0);
    EXPECT_EQ(orderedUnitNames(), expected);
    for (qsizetype index = 0; index < expected.size(); ++index)
        EXPECT_EQ(
            dynamic_cast<MOUnit *>(KeyValue::object(list->arrayController()->arrangedObjects().at(index)))->order(),
            index);

    ASSERT_TRUE(save(m_workbench));
    EXPECT_FALSE(list->moveObject(1, 1));
    EXPECT_FALSE(context().hasChanges());
    // Moving the second unit to the third place changes those two only.
    ASSERT_TRUE(list->moveObject(1, 2));
    EXPECT_EQ(context().updatedObjects().size(), 2);

    auto *item = context().insertNewObject<MOItem>(QStringLiteral("Item"));
    item->setUnit(unit);
    context().processPendingChanges();
    list->arrayController()->selectObject(KeyValue::fromObject(unit));
    QString why;
    EXPECT_FALSE(list->removeSelected(&why));
    EXPECT_TRUE(why.endsWith(QStringLiteral("One object uses it."))) << why.toStdString();
    item->setUnit(nullptr);
    context().processPendingChanges();
    EXPECT_TRUE(list->removeSelected());
    EXPECT_TRUE(unit->isDeleted());
    undo();
    EXPECT_FALSE(unit->isDeleted());
    screenshot("settings-units");
}

// Units are reordered by dragging a row within their table: the order is renumbered, a drop on the row's
// own place writes nothing, and a row of another table is refused.
TEST_F(INPreferenceListPanesTest, Units_DraggedToAnotherPlace)
{
    auto *page = showPage<INPreferenceUnitsViewController>("Units");
    ASSERT_NE(page, nullptr);
    INPreferenceListSection *list = page->section(0);
    for (const char *name : { "box", "crate", "pallet" })
        MOUnit::insertUnitWithDisplayString(QString::fromLatin1(name), context());
    context().processPendingChanges();
    showWindow();
    const QStringList before = orderedUnitNames();
    ASSERT_GE(before.size(), 3);
    const int last = int(before.size()) - 1;

    // The last unit dropped above the first.
    ASSERT_TRUE(drag(list, last, 0));
    QStringList expected = before;
    expected.move(last, 0);
    EXPECT_EQ(orderedUnitNames(), expected);
    // The (new) first unit dropped below the last: back where it was.
    ASSERT_TRUE(drag(list, 0, last + 1));
    EXPECT_EQ(orderedUnitNames(), before);

    ASSERT_TRUE(save(m_workbench));
    for (const int onto : { 1, 2 }) {
        SCOPED_TRACE(onto);
        drag(list, 1, onto);
        EXPECT_FALSE(context().hasChanges());
    }
    EXPECT_EQ(orderedUnitNames(), before);

    // A row dragged from another table (the custom fields') does not land here.
    auto *fields = showPage<INPreferenceCustomFieldsViewController>("CustomFields");
    ASSERT_NE(fields, nullptr);
    auto *otherTable = fields->section(0)->widget()->findChild<INReorderableTableView *>(QStringLiteral("tableView"));
    ASSERT_NE(otherTable, nullptr);
    EXPECT_FALSE(drag(list, 0, last, otherTable));
    EXPECT_FALSE(context().hasChanges());
}

// The display format of a unit is built from the tokens its kind offers (quantity and unit for a number,
// hours and unit for a time), inserted from the field's menu; the edit is undone as one step.
TEST_F(INPreferenceListPanesTest, Units_DisplayFormatFromTheTokensOfItsKind)
{
    struct Case
    {
        int type;
        QStringList codes;
    };
    const Case cases[] = { { 0, { QStringLiteral("quantity"), QStringLiteral("unit") } },
                           { 1, { QStringLiteral("hours"), QStringLiteral("unit") } },
                           { 2, { QStringLiteral("hours"), QStringLiteral("unit") } } };
    auto *page = showPage<INPreferenceUnitsViewController>("Units");
    ASSERT_NE(page, nullptr);
    INPreferenceListSection *list = page->section(0);
    auto *unit = dynamic_cast<MOUnit *>(list->add());
    ASSERT_NE(unit, nullptr);
    auto *field = list->widget()->findChild<VQTokenField *>(QStringLiteral("formatField"));
    auto *button = list->widget()->findChild<QToolButton *>(QStringLiteral("formatTokensButton"));
    ASSERT_NE(field, nullptr);
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->menu(), nullptr);
    for (const Case &each : cases) {
        SCOPED_TRACE(each.type);
        unit->setType(each.type);
        emit button->menu()->aboutToShow();
        QStringList titles;
        for (QAction *action : button->menu()->actions())
            titles.append(action->text());
        QStringList expected;
        for (const QString &code : each.codes)
            expected.append(VQToken(code).tokenTitle());
        EXPECT_EQ(titles, expected);
    }

    unit->setType(0);
    unit->setDisplayString(QStringLiteral("kg"));
    unit->setPlural(QStringLiteral("kg"));
    context().processPendingChanges();
    ASSERT_TRUE(save(m_workbench));
    const QString before = unit->format();
    EXPECT_EQ(unit->resolvedFormatWithQuantity(Decimal(2)), "2 kg");
    showWindow();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClicks(field, QStringLiteral(" per "));
    emit button->menu()->aboutToShow();
    button->menu()->actions().last()->trigger(); // the unit's name
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    EXPECT_EQ(unit->resolvedFormatWithQuantity(Decimal(2)), "2 kg per kg") << unit->format().toStdString();
    undo();
    EXPECT_EQ(unit->format(), before);
}

// A new tax group gets a rule for each client group, shown when it is selected; the default group can
// change and is not deleted; an item group chooses its tax group.
TEST_F(INPreferenceListPanesTest, Taxes_GroupsRulesAndDefault)
{
    auto *page = showPage<INPreferenceTaxesViewController>("Taxes");
    ASSERT_NE(page, nullptr);
    const qsizetype clientGroups = all<MOClientGroup>(MOClientGroup::kEntityName).size();
    auto *group = dynamic_cast<MOTaxGroup *>(page->taxGroups()->add());
    ASSERT_NE(group, nullptr);
    group->setName(QStringLiteral("Books"));
    settle();
    EXPECT_EQ(page->taxRules()->arrayController()->arrangedObjects().size(), clientGroups);
    for (const QVariant &rule : page->taxRules()->arrayController()->arrangedObjects())
        EXPECT_EQ(dynamic_cast<MOTaxRule *>(KeyValue::object(rule))->taxGroup(), group);

    MOTaxGroup *previous = page->defaultTaxGroup();
    ASSERT_NE(previous, nullptr);
    page->setDefaultTaxGroup(group);
    EXPECT_EQ(page->defaultTaxGroup(), group);
    page->taxGroups()->arrayController()->selectObject(KeyValue::fromObject(group));
    EXPECT_FALSE(page->taxGroups()->removeSelected());
    EXPECT_FALSE(group->isDeleted());

    auto *itemGroup = dynamic_cast<MOItemGroup *>(page->itemGroups()->add());
    ASSERT_NE(itemGroup, nullptr);
    auto *taxGroupPopUp = page->itemGroups()->widget()->findChild<QComboBox *>(QStringLiteral("taxGroupField"));
    ASSERT_NE(taxGroupPopUp, nullptr);
    const int books = taxGroupPopUp->findText(QStringLiteral("Books"));
    ASSERT_GT(books, 0);
    taxGroupPopUp->setCurrentIndex(books);
    emit taxGroupPopUp->activated(books);
    EXPECT_EQ(itemGroup->taxGroup(), group);
    page->setDefaultTaxGroup(previous);
    page->taxGroups()->arrayController()->selectObject(KeyValue::fromObject(group));
    QString why;
    EXPECT_FALSE(page->taxGroups()->removeSelected(&why));
    EXPECT_TRUE(why.endsWith(QStringLiteral("One object uses it."))) << why.toStdString();
    screenshot("settings-taxes");
}

// An attachable type starts with the last layout for documents; a type with documents is not deleted.
TEST_F(INPreferenceListPanesTest, DocumentTypes_AddAttachableAndDeleteRefusedInUse)
{
    auto *page = showPage<INPreferenceDocumentTypesViewController>("DocumentTypes");
    ASSERT_NE(page, nullptr);
    m_workbench->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_workbench->window()));
    auto *layout = context().insertNewObject<MOLayout>(QString::fromLatin1(MOLayout::kEntityName));
    layout->setName(QStringLiteral("Plain"));
    layout->setScope(QStringLiteral("Entry"));
    MOEntryType *type = page->addNewDocumentType(true);
    ASSERT_NE(type, nullptr);
    EXPECT_TRUE(type->isAttachable());
    EXPECT_EQ(type->layout(), layout);
    EXPECT_EQ(page->section(0)->selectedObject(), type);
    // The longer label of the new row reads whole: the column grows with the rows of the shown list.
    settle();
    QAbstractItemView *table = page->section(0)->widget()->findChild<QTableView *>(QStringLiteral("tableView"));
    ASSERT_NE(table, nullptr);
    EXPECT_GE(static_cast<QTableView *>(table)->horizontalHeader()->sectionSize(0), table->sizeHintForColumn(0));

    MOEntry *entry = INEntryController(context()).createDefaultEntryWithTypeName(QStringLiteral("Invoice"));
    page->section(0)->arrayController()->selectObject(KeyValue::fromObject(entry->entryType()));
    QString why;
    EXPECT_FALSE(page->section(0)->removeSelected(&why));
    EXPECT_TRUE(why.endsWith(QStringLiteral("One object uses it."))) << why.toStdString();
    screenshot("settings-document-types");
}

// A format that could not make a number is refused in the field and the stored one stays; a good one is
// stored composed. The client row writes the client's parameters.
TEST_F(INPreferenceListPanesTest, NumberFormats_CheckedBeforeTheyAreStored)
{
    auto *page = showPage<INPreferenceNrFormatterViewController>("NrFormatter");
    ASSERT_NE(page, nullptr);
    INPreferenceListSection *list = page->section(0);
    MOEntryType *invoice = MOEntryType::entryTypeForTypeName(QStringLiteral("Invoice"), context());
    ASSERT_NE(invoice, nullptr);
    list->arrayController()->selectObject(KeyValue::fromObject(invoice));
    const QString stored = invoice->numberFormat();
    enter(list, QStringLiteral("numberFormat"), QStringLiteral("INV-{counter_4"));
    EXPECT_EQ(invoice->numberFormat(), stored);
    EXPECT_FALSE(list->message().isEmpty());
    enter(list, QStringLiteral("numberFormat"), QStringLiteral("INV-{date_Y}-{counter_4}"));
    EXPECT_EQ(invoice->numberFormat(),
              QStringLiteral("<t>INV-<date_Y>year</date_Y>-<counter_4>counter</counter_4></t>"));

    ASSERT_EQ(page->formatItems().size(), 3u);
    INPreferenceFormatterItemProxy &client = *page->formatItems().at(1);
    EXPECT_EQ(client.composeKey(), QStringLiteral("Client"));
    auto *field = page->view()->findChild<QLineEdit *>(QStringLiteral("ClientNumberFormatField"));
    ASSERT_NE(field, nullptr);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("C-{ccounter_3}"));
    QTest::keyClick(field, Qt::Key_Return);
    INProxyParams params(&context());
    EXPECT_FALSE(
        params.valueForKey(QStringLiteral("INNumberFormatClient")).toString().contains(QStringLiteral("ccounter")));
    client.setValueForKey(QStringLiteral("<t>C-<counter_3>counter</counter_3></t>"), QStringLiteral("numberFormat"));
    client.setValueForKey(41, QStringLiteral("counter"));
    EXPECT_EQ(params.valueForKey(QStringLiteral("INNumberFormatClient")).toString(),
              QStringLiteral("<t>C-<counter_3>counter</counter_3></t>"));
    EXPECT_EQ(params.valueForKey(QStringLiteral("INCounterClient")).toInt(), 41);
    screenshot("settings-number-formats");
}

// Without a context nothing is listed or added; system fields show only while asked for; dragging the
// third field first renumbers the context's fields.
TEST_F(INPreferenceListPanesTest, CustomFields_ContextsSystemFieldsAndOrder)
{
    auto *page = showPage<INPreferenceCustomFieldsViewController>("CustomFields");
    ASSERT_NE(page, nullptr);
    INPreferenceListSection *list = page->section(0);
    page->setSelectedContext(QString());
    EXPECT_EQ(list->add(), nullptr);
    EXPECT_TRUE(list->arrayController()->arrangedObjects().isEmpty());

    page->setSelectedContext(QStringLiteral("Client"));
    QList<MOAttribute *> fields;
    for (const char *name : { "Birthday", "Shoe size", "@sync" }) {
        auto *field = dynamic_cast<MOAttribute *>(list->add());
        ASSERT_NE(field, nullptr);
        field->setName(QString::fromLatin1(name));
        fields.append(field);
    }
    context().processPendingChanges();
    settle();
    EXPECT_EQ(fields.first()->context(), QStringLiteral("Client"));
    EXPECT_EQ(list->arrayController()->arrangedObjects().size(), 2);
    page->setDisplaysSystemFields(true);
    EXPECT_EQ(list->arrayController()->arrangedObjects().size(), 3);
    ASSERT_TRUE(list->moveObject(2, 0));
    EXPECT_EQ(fields.at(2)->order(), 0);
    EXPECT_EQ(fields.at(0)->order(), 1);
    EXPECT_EQ(fields.at(1)->order(), 2);
    // Dragged: the third field onto the first place renumbers the context's fields in the new order.
    showWindow();
    ASSERT_TRUE(drag(list, 2, 0));
    EXPECT_EQ(fields.at(1)->order(), 0);
    EXPECT_EQ(fields.at(2)->order(), 1);
    EXPECT_EQ(fields.at(0)->order(), 2);
    page->setDisplaysSystemFields(false);
    EXPECT_EQ(list->arrayController()->arrangedObjects().size(), 2);
    screenshot("settings-custom-fields");
}

TEST_F(INPreferenceListPanesTest, Salutation_ShowsItsTexts)
{
    auto *page = showPage<INPreferenceSalutationViewController>("Salutation");
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page->view()->findChild<QWidget *>(QStringLiteral("addressFormatField")), nullptr);
    screenshot("settings-salutation");
}

} // namespace
