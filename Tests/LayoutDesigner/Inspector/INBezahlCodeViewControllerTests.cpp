/*
 * Tests the inspector for a BezahlCode graphic in two ways: the static per-field value and
 * setValue accessors, and the editing path through the inspector's own widgets. setValue records
 * one undo step for each real change and makes the page post a dirty notification for the graphic.
 * The line edit, combo box and token field write back on editingFinished or activated, and they
 * show the graphic's values again after undo. Both tests add the graphic to a canvas page and call
 * attachUndo before editing, so the changes land on the canvas's undo stack.
 */
#include "LayoutDesigner/Inspector/INBezahlCodeViewController.h"

#include "Layout/Graphics/INBezahlCodeGraphic.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Undo/UndoManager.h"
#include "ViewsAndControls/Tokens/VQTokenField.h"

#include "LayoutDesigner/CanvasTestSupport.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

using Field = INBezahlCodeViewController::Field;

// The value matches the field's type: qint64 for the link type and QString for the rest, with the
// purpose fields holding text wrapped in <t> tags.
struct FieldCase
{
    const char *name;
    Field field;
    QVariant value;
};

class INBezahlCodeField : public testing::TestWithParam<FieldCase>
{ };

// Each field is one undo step that redo repeats; the graphic is redrawn each time; the same value again
// is no step at all.
TEST_P(INBezahlCodeField, SetUndoRedo_OneStepEachAndTheGraphicRedrawn)
{
    const FieldCase &c = GetParam();
    CanvasTestSupport::Canvas canvas;
    const auto code = INBezahlCodeGraphic::makeWithScope(QStringLiteral("Entry"));
    code->setBounds(QRectF(10, 10, 100, 100));
    canvas.page->addGraphic(code);
    canvas.attachUndo();
    // Captured before any change, so undo can be checked against the starting value whatever the
    // default is.
    const QVariant before = INBezahlCodeViewController::value(*code, c.field);
    int redrawn = 0;
    // Counts only dirty notifications from the page that name this graphic; the comparison adds 0
    // for any other graphic.
    const NotificationCenter::Observation observation = NotificationCenter::defaultCenter().observe(
        ILGraphic::kDidBecomeDirtyNotification, canvas.page.get(), [&](const Notification &notification) {
            redrawn += ILGraphic::graphicFromNotification(notification) == code.get();
        });

    INBezahlCodeViewController::setValue(*code, c.field, c.value);
    QCoreApplication::processEvents();
    EXPECT_EQ(INBezahlCodeViewController::value(*code, c.field), c.value);
    EXPECT_EQ(canvas.undo.undoCount(), 1);
    EXPECT_EQ(redrawn, 1);
    // The same value a second time must add no undo step.
    INBezahlCodeViewController::setValue(*code, c.field, c.value);
    EXPECT_EQ(canvas.undo.undoCount(), 1) << "the same value is no step";

    canvas.undo.undo();
    EXPECT_EQ(INBezahlCodeViewController::value(*code, c.field), before);
    canvas.undo.redo();
    EXPECT_EQ(INBezahlCodeViewController::value(*code, c.field), c.value);
    // 3 is one redraw for the set, one for undo and one for redo; the repeated set added none.
    EXPECT_EQ(redrawn, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, INBezahlCodeField,
    testing::Values(FieldCase { "LinkType", Field::LinkType, qint64(6) },
                    FieldCase { "AccountOwner", Field::AccountOwner, QStringLiteral("Kiosk & Co") },
                    FieldCase { "AccountNr", Field::AccountNr, QStringLiteral("1234567890") },
                    FieldCase { "BankCode", Field::BankCode, QStringLiteral("37040044") },
                    FieldCase { "IBAN", Field::IBAN, QStringLiteral("DE89370400440532013000") },
                    FieldCase { "BIC", Field::BIC, QStringLiteral("COBADEFFXXX") },
                    FieldCase { "SEPA", Field::SEPA, QStringLiteral("RF18539007547034") },
                    FieldCase { "Purpose1", Field::Purpose1, QStringLiteral("<t>Invoice </t>") },
                    FieldCase { "Purpose2", Field::Purpose2, QStringLiteral("<t>Thank you</t>") }),
    [](const testing::TestParamInfo<FieldCase> &info) { return std::string(info.param.name); });

// Drives the inspector's child widgets, found by object name, the way a user edit would.
TEST(INBezahlCodeViewController, Fields_EditTheGraphicAndFollowUndo)
{
    CanvasTestSupport::Canvas canvas;
    const auto code = INBezahlCodeGraphic::makeWithScope(QStringLiteral("Entry"));
    code->setIBAN(QStringLiteral("DE89370400440532013000"));
    code->setPurpose1(QStringLiteral("<t>Invoice </t>"));
    canvas.page->addGraphic(code);
    canvas.attachUndo();
    INBezahlCodeViewController inspector;
    inspector.setGraphic(code);

    auto *iban = inspector.findChild<QLineEdit *>(QStringLiteral("ibanEdit"));
    auto *kind = inspector.findChild<QComboBox *>(QStringLiteral("linkTypeCombo"));
    auto *purpose = inspector.findChild<VQTokenField *>(QStringLiteral("purpose1Edit"));
    ASSERT_TRUE(iban && kind && purpose);
    EXPECT_EQ(iban->text(), code->IBAN());
    EXPECT_EQ(kind->currentIndex(), 0) << "link type 1 is the first kind";
    EXPECT_EQ(purpose->objectValue(), QVariantList { QStringLiteral("Invoice ") });

    iban->setText(QStringLiteral("AT611904300234573201"));
    emit iban->editingFinished();
    QCoreApplication::processEvents();
    EXPECT_EQ(code->IBAN(), QStringLiteral("AT611904300234573201"));
    // Index 5 stores link type 6, and index 0 stands for type 1, so the combo index is the link
    // type minus one.
    emit kind->activated(5);
    QCoreApplication::processEvents();
    EXPECT_EQ(code->linkType(), 6);
    // A purpose left as it was writes nothing back; a changed one is stored composed.
    const int steps = canvas.undo.undoCount();
    emit purpose->editingFinished();
    EXPECT_EQ(canvas.undo.undoCount(), steps);
    purpose->setObjectValue({ QStringLiteral("Invoice no. ") });
    emit purpose->editingFinished();
    QCoreApplication::processEvents();
    // The edited token list is stored wrapped in <t> tags, the same form the purpose was given in.
    EXPECT_EQ(code->purpose1(), QStringLiteral("<t>Invoice no. </t>"));

    // The undos run in reverse: the purpose, then the link type, then the IBAN. The untouched
    // purpose edit added no step, so the second undo reverts the kind.
    canvas.undo.undo();
    canvas.undo.undo();
    EXPECT_EQ(kind->currentIndex(), 0) << "the fields follow undo";
    canvas.undo.undo();
    EXPECT_EQ(iban->text(), QStringLiteral("DE89370400440532013000"));
    EXPECT_EQ(code->IBAN(), QStringLiteral("DE89370400440532013000"));
}

} // namespace
