/*
 * Exercises sheets end to end: a SheetRunner begins a SheetDialog with a block that receives the
 * return code, and the Sheets helpers end it with OK (code 1) or Cancel (code 0). PriceSheet binds
 * one line edit to an observable dictionary through a Binder with a price formatter, so the tests
 * can see whether typed text reached the dictionary. The window-controller tests build a form from
 * a generated UI class and check that its fields follow the controller's attributes by key path in
 * both directions.
 */
#include "ViewsAndControls/Sheets/INWindowController.h"

#include "Model/Entities/MOItem.h"
#include "Model/ModelFixture.h"
#include "ViewsAndControls/Bindings/Binder.h"
#include "ViewsAndControls/Formatters/INPriceFormatter.h"
#include "ViewsAndControls/Sheets/SheetDialog.h"
#include "ViewsAndControls/Sheets/SheetRunner.h"
#include "ViewsAndControls/Sheets/Sheets.h"
#include "ui_ServedListForm.h"
#include "ui_SheetForm.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Focusing and selecting all first makes the typed keys replace the whole text instead of adding
// to it, so the field ends up holding exactly the given text.
void typeIntoField(QLineEdit *field, const QString &text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
}

// A sheet with one price field over a dictionary of attributes.
struct PriceSheet
{
    PriceSheet()
    {
        // The field is parented to the sheet dialog, so the dialog deletes it.
        field = new QLineEdit(&sheet);
        // The en_US price formatter is what refuses text such as "twelve" or "1x" and shows the
        // stored 5 as "5.00".
        new Binder(field, &attributes, QStringLiteral("price"),
                   BinderOptions::withFormatter(std::make_shared<INPriceFormatter>(QStringLiteral("en_US"))));
    }

    // Begins the sheet; the codes it ends with are collected.
    void begin(QWidget *parent = nullptr)
    {
        // Each ending of the sheet appends its return code, so an empty list means the sheet has
        // not ended and {1} means it ended once with OK.
        runner.beginSheet(parent, &sheet, [this](int code) { codes.append(code); });
    }
    Decimal price() const { return attributes.valueForKey(QStringLiteral("price")).value<Decimal>(); }

    // Starts at price 5, the value the tests expect back whenever an edit is refused or forgotten;
    // it is declared before the sheet, so it outlives the sheet and its field.
    ObservableDictionary attributes{{{QStringLiteral("price"), QVariant::fromValue(Decimal(5))}}};
    SheetDialog sheet;
    QLineEdit *field;
    SheetRunner runner;
    QList<int> codes;
};

} // namespace

TEST(Sheets, OKWithAFieldThatDoesNotValidate_KeepsTheSheetOpenUntilItIsCorrected)
{
    QMainWindow parent;
    parent.show();
    PriceSheet priceSheet;
    priceSheet.begin(&parent);
    typeIntoField(priceSheet.field, QStringLiteral("twelve"));

    // Text that does not parse makes endSheetWithOKButton return false and change nothing: the
    // sheet stays visible, no code is reported and the stored price is still 5.
    EXPECT_FALSE(Sheets::endSheetWithOKButton(&priceSheet.sheet));
    EXPECT_TRUE(priceSheet.sheet.isVisible());
    EXPECT_TRUE(priceSheet.codes.isEmpty());
    EXPECT_EQ(priceSheet.price(), Decimal(5));

    // Once the text parses, the same call succeeds, hides the sheet, reports code 1 and commits
    // 12.
    typeIntoField(priceSheet.field, QStringLiteral("12"));
    EXPECT_TRUE(Sheets::endSheetWithOKButton(&priceSheet.sheet));
    EXPECT_FALSE(priceSheet.sheet.isVisible());
    EXPECT_EQ(priceSheet.codes, QList<int>{1});
    EXPECT_EQ(priceSheet.price(), Decimal(12));
}

TEST(Sheets, ReturnKeyWithAFieldThatDoesNotValidate_DoesNotEndTheSheet)
{
    PriceSheet priceSheet;
    priceSheet.begin();
    typeIntoField(priceSheet.field, QStringLiteral("1x"));

    // accept() is the default-button path that Return takes; with invalid text it neither ends nor
    // hides the sheet.
    priceSheet.sheet.accept();

    EXPECT_TRUE(priceSheet.codes.isEmpty());
    EXPECT_TRUE(priceSheet.sheet.isVisible());
}

TEST(Sheets, CancelWithAValidEdit_CommitsItAndEndsWithZero)
{
    PriceSheet priceSheet;
    priceSheet.begin();
    typeIntoField(priceSheet.field, QStringLiteral("7"));

    // Cancel still commits an edit that validates, so 7 replaces 5 before the block receives 0.
    Sheets::endSheetWithCancelButton(&priceSheet.sheet);

    EXPECT_EQ(priceSheet.codes, QList<int>{0});
    EXPECT_EQ(priceSheet.price(), Decimal(7));
}

TEST(Sheets, CancelWithAnInvalidEdit_ForgetsItAndStillEnds)
{
    PriceSheet priceSheet;
    priceSheet.begin();
    typeIntoField(priceSheet.field, QStringLiteral("oops"));

    // An edit that fails to validate is dropped on Cancel: the price stays 5 and the field is
    // redrawn from it through the formatter as "5.00".
    Sheets::endSheetWithCancelButton(&priceSheet.sheet);

    EXPECT_EQ(priceSheet.codes, QList<int>{0});
    EXPECT_EQ(priceSheet.price(), Decimal(5));
    EXPECT_EQ(priceSheet.field->text(), QStringLiteral("5.00"));
}

TEST(Sheets, BlockThatBeginsASecondSheet_RunsAfterTheFirstIsHidden)
{
    QMainWindow parent;
    parent.show();
    SheetDialog first;
    SheetDialog second;
    SheetRunner runner;
    bool firstVisibleInBlock = true;
    // The block records whether the first sheet was already hidden when the block ran, then begins
    // a second sheet on the same parent from inside it.
    runner.beginSheet(&parent, &first, [&](int) {
        firstVisibleInBlock = first.isVisible();
        runner.beginSheet(&parent, &second, {});
    });

    // The expectations show the order: the first sheet is hidden before its block runs, and the
    // sheet begun in the block is visible afterwards.
    Sheets::endSheetWithOKButton(&first);

    EXPECT_FALSE(firstVisibleInBlock);
    EXPECT_TRUE(second.isVisible());
    // Ends the second sheet before the test's dialogs and runner go out of scope.
    Sheets::endSheetWithCancelButton(&second);
}

class WindowControllerTest : public ModelTest
{ };

TEST_F(WindowControllerTest, FormFields_BindToTheAttributesByTheirKeyPaths)
{
    Ui::SheetForm ui;
    // The controller hands its dialog to this lambda, so the generated form builds its widgets
    // inside that dialog and ui's pointers refer to them.
    INWindowController controller([&](QDialog *dialog) { ui.setupUi(dialog); });
    EXPECT_TRUE(controller.attributes().values().isEmpty());
    // attributes() gives back the same object on each call, so values set through it are the ones
    // the bound fields see.
    EXPECT_EQ(&controller.attributes(), &controller.attributes());
    EXPECT_EQ(controller.promptButton(), ui.promptButton);

    MOItem *item = insert<MOItem>();
    item->setTitle(QStringLiteral("Chair"));
    controller.attributes().setValueForKey(QStringLiteral("Offer"), QStringLiteral("name"));
    // The title field follows the title of the model item stored under "item", a key path through
    // the attributes, which is why it shows "Chair".
    controller.attributes().setValueForKey(item->toVariant(), QStringLiteral("item"));
    EXPECT_EQ(ui.nameField->text(), QStringLiteral("Offer"));
    EXPECT_EQ(ui.titleField->text(), QStringLiteral("Chair"));

    SheetRunner runner;
    int code = -1;
    // A null parent is accepted; code starts at -1 so a block that never ran would show.
    controller.beginSheet(nullptr, runner, [&](int returnCode) { code = returnCode; });
    typeIntoField(ui.nameField, QStringLiteral("Estimate"));
    typeIntoField(ui.titleField, QStringLiteral("Desk"));
    // Clicking OK ends the sheet with code 1 and writes both edits back: the name into the
    // attributes, the title into the model item itself.
    ui.buttonBox->button(QDialogButtonBox::Ok)->click();

    EXPECT_EQ(code, 1);
    EXPECT_EQ(controller.attributes().valueForKey(QStringLiteral("name")).toString(), QStringLiteral("Estimate"));
    EXPECT_EQ(item->title(), QStringLiteral("Desk"));
}

// A form that names a property-list resource starts with its values.
TEST_F(WindowControllerTest, FormNamingAPropertyList_StartsWithItsValues)
{
    Ui::ServedListForm ui;
    INWindowController controller([&](QDialog *dialog) { ui.setupUi(dialog); });
    // The form names a property-list resource, and the controller loads its values when it is
    // built, so the bound field and the "pieces" key already hold them before anything is set.
    EXPECT_EQ(ui.hoursField->text(), QStringLiteral("h"));
    EXPECT_EQ(controller.attributes().valueForKey(QStringLiteral("pieces")).toString(), QStringLiteral("pcs."));
}
