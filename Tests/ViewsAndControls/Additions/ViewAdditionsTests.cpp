/*
 * Tests the ViewAdditions helpers on plain widgets: child order and hit testing, collapsing with
 * parent resizing, horizontal centring, screenshots, a button's menu, passing a number formatter
 * to the fields bound inside a view, and a font strategy set on a view. Most tests start from
 * ThreeChildren, a parent of fixed size with known child geometries.
 */
#include "ViewsAndControls/Additions/ViewAdditions.h"

#include "Platform/Foundation/Decimal.h"
#include "ViewsAndControls/Bindings/Binder.h"
#include "ViewsAndControls/Bindings/ObservableDictionary.h"
#include "ViewsAndControls/Formatters/INPriceFormatter.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A 200 by 300 parent whose children are, in order, a, b and c. The children a and b overlap in
// the square from 50 to 100, and c is a band from y 200 to 260.
struct ThreeChildren {
    QWidget parent;
    QWidget *a = new QWidget(&parent);
    QWidget *b = new QWidget(&parent);
    QWidget *c = new QWidget(&parent);

    ThreeChildren()
    {
        parent.resize(200, 300);
        a->setGeometry(0, 0, 100, 100);
        b->setGeometry(50, 50, 100, 100); // overlaps a
        c->setGeometry(0, 200, 200, 60);
    }
};

} // namespace

TEST(ViewAdditions, SubviewAtLocation_IsTheFirstChildBackToFrontThatHoldsThePoint)
{
    ThreeChildren views;
    // The point (60,60) lies in both a and b, and a is returned because it is earlier in child
    // order.
    EXPECT_EQ(ViewAdditions::subviewAtLocation(&views.parent, QPoint(60, 60)), views.a);
    // The point (120,120) lies only in b, which spans 50 to 150.
    EXPECT_EQ(ViewAdditions::subviewAtLocation(&views.parent, QPoint(120, 120)), views.b);
    // The point (190,10) is right of a, above b's top of 50 and above c, so no child holds it.
    EXPECT_EQ(ViewAdditions::subviewAtLocation(&views.parent, QPoint(190, 10)), nullptr);
    // Moving a to index 2 makes it last in child order, so b is now the first child at (60,60).
    ViewAdditions::moveSubview(views.a, 2);
    EXPECT_EQ(ViewAdditions::subviews(&views.parent), (QList<QWidget *>{views.b, views.c, views.a}));
    EXPECT_EQ(ViewAdditions::subviewAtLocation(&views.parent, QPoint(60, 60)), views.b);

    auto *d = new QWidget;
    // Inserting at index 1 puts d between b and c.
    ViewAdditions::insertSubview(&views.parent, d, 1);
    EXPECT_EQ(ViewAdditions::subviews(&views.parent), (QList<QWidget *>{views.b, d, views.c, views.a}));
}

TEST(ViewAdditions, CollapsingTwice_ShrinksTheParentOnceAndShowingGrowsItBack)
{
    ThreeChildren views;
    views.parent.show();
    // c is 60 high, so collapsing it shrinks the parent from 300 to 240. The second call changes
    // nothing more because c is already hidden.
    ViewAdditions::setCollapsed(views.c, true);
    ViewAdditions::setCollapsed(views.c, true);
    EXPECT_TRUE(views.c->isHidden());
    EXPECT_EQ(views.parent.height(), 240);
    // Toggling shows c again and gives back its 60, returning the parent to 300.
    ViewAdditions::toggleCollapsed(views.c);
    EXPECT_FALSE(views.c->isHidden());
    EXPECT_EQ(views.parent.height(), 300);

    // A layout sizes its widget itself.
    QWidget laidOut;
    auto *layout = new QVBoxLayout(&laidOut);
    auto *label = new QLabel(QStringLiteral("Notes"));
    layout->addWidget(label);
    laidOut.resize(200, 100);
    // The label's parent is managed by a layout, so its height of 100 is left to the layout.
    ViewAdditions::setCollapsed(label, true);
    EXPECT_EQ(laidOut.height(), 100);
}

TEST(ViewAdditions, Centring_KeepsYAndSizeAndNeedsAParent)
{
    ThreeChildren views;
    views.b->setGeometry(10, 70, 60, 20);
    // The parent is 200 wide and b is 60 wide, so x becomes (200 − 60) / 2 = 70. The y of 70 and
    // the size stay as they were.
    ViewAdditions::centerHorizInSuperview(views.b);
    EXPECT_EQ(views.b->geometry(), QRect(70, 70, 60, 20));
    QWidget alone;
    alone.setGeometry(5, 5, 10, 10);
    // Without a parent there is nothing to centre in, so the position stays at (5,5).
    ViewAdditions::centerHorizInSuperview(&alone);
    EXPECT_EQ(alone.pos(), QPoint(5, 5));
}

TEST(ViewAdditions, Screenshots_CoverTheWidget)
{
    QLabel label(QStringLiteral("Token"));
    label.resize(80, 20);
    // The PDF's bounding rect is in widget units and the focused screenshot is in device pixels,
    // hence the scaling by devicePixelRatio.
    EXPECT_EQ(ViewAdditions::pdfScreenshot(&label).boundingRect().size(), QSize(80, 20));
    EXPECT_EQ(ViewAdditions::focusedScreenshot(&label).size(), QSize(80, 20) * label.devicePixelRatio());
}

TEST(ViewAdditions, ShowMyMenu_PopsUpAButtonsMenuUnderIt)
{
    QWidget window;
    auto *button = new QPushButton(QStringLiteral("Actions"), &window);
    window.show();
    // A button without a menu gives false.
    EXPECT_FALSE(ViewAdditions::showMyMenu(button));
    QMenu menu;
    menu.addAction(QStringLiteral("Duplicate"));
    button->setMenu(&menu);
    ASSERT_TRUE(ViewAdditions::showMyMenu(button));
    EXPECT_TRUE(menu.isVisible());
    // The menu opens at the button's bottom-left corner, mapped to global coordinates.
    EXPECT_EQ(menu.pos(), button->mapToGlobal(QPoint(0, button->height())));
    menu.close();
}

// The view's number fields change to the new notation and keep their values; other fields, fields of
// inner views and a null formatter change nothing.
TEST(ViewAdditions, EnclosingNumberFormatter_ReachesTheViewsOwnNumberFieldsOnly)
{
    // Both formatters use euros and differ only in locale, so the same amount reads differently
    // under each.
    const auto euros = std::make_shared<INPriceFormatter>(QStringLiteral("en_US"), QStringLiteral("EUR"));
    const auto german = std::make_shared<INPriceFormatter>(QStringLiteral("de_DE"), QStringLiteral("EUR"));
    const QVariant net = QVariant::fromValue(Decimal::fromString(QStringLiteral("1234.5")));
    ObservableDictionary sums({ { QStringLiteral("net"), net }, { QStringLiteral("title"), QStringLiteral("1234.5") } });
    QWidget view;
    auto *netField = new QLineEdit(&view);
    auto *emptyField = new QLineEdit(&view);
    auto *titleField = new QLineEdit(&view);
    auto *inner = new QWidget(&view);
    auto *innerField = new QLineEdit(inner);
    // netField and innerField are both bound to net with euros, but only netField is a direct
    // child of view. emptyField's key is absent from sums, and titleField has no formatter.
    new Binder(netField, &sums, QStringLiteral("net"), BinderOptions::withFormatter(euros));
    BinderOptions placeholder = BinderOptions::withFormatter(euros);
    placeholder.nullPlaceholder = QStringLiteral("None");
    new Binder(emptyField, &sums, QStringLiteral("missing"), placeholder);
    new Binder(titleField, &sums, QStringLiteral("title"));
    new Binder(innerField, &sums, QStringLiteral("net"), BinderOptions::withFormatter(euros));
    const QString inEuros = euros->stringForObjectValue(net);
    ASSERT_EQ(netField->text(), inEuros);

    // A null formatter leaves every field as it was.
    ViewAdditions::setEnclosingNumberFormatter(&view, nullptr);
    EXPECT_EQ(netField->text(), inEuros);

    ViewAdditions::setEnclosingNumberFormatter(&view, german);
    EXPECT_EQ(netField->text(), german->stringForObjectValue(net));
    EXPECT_NE(netField->text(), inEuros);
    // The missing key stays empty under the new formatter, and its placeholder stays too.
    EXPECT_EQ(emptyField->text(), QString());
    EXPECT_EQ(emptyField->placeholderText(), QStringLiteral("None"));
    EXPECT_EQ(titleField->text(), QStringLiteral("1234.5"));
    // innerField belongs to an inner view, so it keeps the euro text.
    EXPECT_EQ(innerField->text(), inEuros);
    // A later change of net is shown with the German formatter, so the new formatter stays with
    // the binding.
    sums.setValueForKey(QVariant::fromValue(Decimal::fromString(QStringLiteral("2"))), QStringLiteral("net"));
    EXPECT_EQ(netField->text(), german->stringForObjectValue(sums.valueForKey(QStringLiteral("net"))));
}

TEST(ViewAdditions, UnshapedText_ReachesTheViewsChildren_AndTheRestOfTheFontStaysInherited)
{
    QWidget parent;
    QFont parentFont = parent.font();
    parentFont.setPointSize(11);
    parent.setFont(parentFont);
    auto *table = new QTableView(&parent);
    // Only the table is given the strategy. Its header and viewport take it up too, while the
    // parent does not and the table still inherits point size 11.
    ViewAdditions::preferUnshapedText(table);
    const std::initializer_list<const QWidget *> shownText { table, table->horizontalHeader(), table->viewport() };
    for (const QWidget *shown : shownText)
        EXPECT_TRUE(shown->font().styleStrategy() & QFont::PreferNoShaping) << shown->metaObject()->className();
    EXPECT_FALSE(parent.font().styleStrategy() & QFont::PreferNoShaping);
    EXPECT_EQ(table->font().pointSize(), 11);
    // A later change of the parent's font still reaches the view, which keeps its strategy.
    parentFont.setPointSize(15);
    parentFont.setItalic(true);
    // The parent's new size and italic style reach the viewport without removing its
    // PreferNoShaping strategy.
    parent.setFont(parentFont);
    EXPECT_EQ(table->font().pointSize(), 15);
    EXPECT_TRUE(table->viewport()->font().italic());
    EXPECT_TRUE(table->viewport()->font().styleStrategy() & QFont::PreferNoShaping);
}
