/*
 * Checks that the client and project controllers draw a number from their counter only when
 * NumberTearing::TearNext is passed, and that the template controller copies line items into a
 * template. Each numbering test first stores a number format as a context parameter. It then
 * creates objects through the controller and compares their nr with the counter parameter. The
 * template test shuffles the lines' orders and checks that the template lists detached copies
 * sorted by order, and that they survive a save and reopen.
 */
#include "Model/Controllers/OperationsFixture.h"

#include "Model/Controllers/INClientController.h"
#include "Model/Controllers/INProjectController.h"
#include "Model/Controllers/INTemplateController.h"
#include "Model/Entities/MOProject.h"
#include "Model/Entities/MOTemplate.h"
#include "Model/Parameters/ContextParameters.h"

namespace {

using INObjectControllersTest = OperationsTest;

TEST_F(INObjectControllersTest, Client_IsAClientInTheDefaultGroupNumberedOnlyWhenAsked)
{
    // The test expects "K01" from this format, so the counter is padded to two digits after the
    // prefix "K".
    ContextParameters::setParameterObjectValue(*context, QStringLiteral("<t>K<counter_2>counter</counter_2></t>"),
                                               QStringLiteral("INNumberFormatClient"));
    INClientController controller(*context);
    // With NumberTearing::None no number is drawn: nr stays empty and the counter parameter is
    // never created, as the last check of this block shows.
    MOClient *plain = controller.createDefaultClient(NumberTearing::None);
    EXPECT_TRUE(plain->isClient());
    EXPECT_FALSE(plain->isSupplier());
    EXPECT_EQ(plain->clientGroup(), MOClientGroup::defaultClientGroupInManagedObjectContext(*context));
    // clientGroup is the fixture's group, so this also checks that it is the context's default
    // group.
    EXPECT_EQ(plain->clientGroup(), clientGroup);
    EXPECT_TRUE(plain->nr().isEmpty());
    EXPECT_FALSE(ContextParameters::parameterObjectValueForName(*context, QStringLiteral("INCounterClient")).isValid());

    // The first tear sets the counter parameter to 1, which the format renders as "K01".
    EXPECT_EQ(controller.createDefaultClient(NumberTearing::TearNext)->nr(), QStringLiteral("K01"));
    EXPECT_EQ(ContextParameters::parameterObjectValueForName(*context, QStringLiteral("INCounterClient")).toInt(), 1);
    save();
}

TEST_F(INObjectControllersTest, Project_IsNumberedOnlyWhenAsked)
{
    ContextParameters::setParameterObjectValue(*context, QStringLiteral("<t>PRJ<counter_1>counter</counter_1></t>"),
                                               QStringLiteral("INNumberFormatProject"));
    INProjectController controller(*context);
    EXPECT_TRUE(controller.createProject(NumberTearing::None)->nr().isEmpty());
    EXPECT_EQ(controller.createProject(NumberTearing::TearNext)->nr(), QStringLiteral("PRJ1"));
    EXPECT_EQ(controller.createProject(NumberTearing::TearNext)->nr(), QStringLiteral("PRJ2"));
    // The unnumbered project still counts, so three are stored: one empty nr, then PRJ1 and PRJ2.
    EXPECT_EQ(countOf("Project"), 3);
}

// A template holds copies that keep their orders, so it lists them as they stood in the document.
TEST_F(INObjectControllersTest, Template_ListsCopiesInTheirOrder)
{
    MOEntry *entry = document();
    QList<MOLineItem *> lines;
    // The orders are added out of sequence and each title is its order, so the title list below
    // shows whether the template sorts its copies.
    for (int order : { 3, 1, 2 }) {
        MOLineItem *added = line(entry, MOLineItem::kItem, "1", "10");
        added->setOrder(order);
        added->setTitle(QString::number(order));
        lines.append(added);
    }

    MOTemplate *lineItemTemplate = INTemplateController(*context).createTemplateByDuplicatingLineItems(lines);
    QStringList titles;
    for (const MOLineItem *copy : lineItemTemplate->orderedLineItems()) {
        // Each listed line must be a new object, not one of the originals, and must belong to no
        // document.
        EXPECT_FALSE(lines.contains(const_cast<MOLineItem *>(copy)));
        EXPECT_EQ(copy->entry(), nullptr);
        titles.append(copy->title());
    }
    EXPECT_EQ(titles, QStringList({ QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3") }));
    EXPECT_EQ(lineItemTemplate->valueForKey(QStringLiteral("orderedLineItems")).toList().size(), 3);
    // Duplicating leaves the source document's three lines in place.
    EXPECT_EQ(entry->lineItems().size(), 3);
    save();
    open();
    // After a save and reopen the copies are still linked to the template, so they were not
    // dropped as unowned lines.
    EXPECT_EQ(only<MOTemplate>()->orderedLineItems().size(), 3) << "template lines are not orphans";
}

} // namespace
