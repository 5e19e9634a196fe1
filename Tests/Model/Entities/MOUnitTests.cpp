/*
 * Checks units: presets that set a unit's type, scales and format; how quantities are written
 * through that format; how typed hours and minutes are read back; insertion order and exact name
 * lookup; which unit is the default; refusing to delete a unit in use; and choosing between
 * singular and plural. The fixture holds a ScopedLocale for its whole lifetime, which the expected
 * texts, such as the grouping in 1,234.50, rely on. unit() builds a unit in the same steps the
 * tests depend on.
 */
#include "Model/ModelFixture.h"
#include "Model/ScopedLocale.h"

#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOUnit.h"
#include "Platform/Foundation/DecimalFormatter.h"
#include "TestDecimals.h"

namespace {

class MOUnitTest : public ModelTest
{
protected:
    MOUnit *unit(const char *singular, const char *plural, int preset)
    {
        MOUnit *made = MOUnit::insertUnitWithDisplayString(QString::fromUtf8(singular), *context);
        // The preset comes before setPlural, because assigning a preset resets the plural to the
        // singular (see the "day" test below).
        MOUnit::assignValuesForFormatterId(preset, *made);
        made->setPlural(QString::fromUtf8(plural));
        return made;
    }

    ScopedLocale locale;
};

TEST_F(MOUnitTest, Presets_WriteQuantitiesInTheirFormat)
{
    struct Case
    {
        int preset;
        const char *quantity;
        const char *text;
    };
    // Preset 2 writes decimal hours as h:mm: 0.25 gives 0:15, and -1.25 gives -1:15 with the sign
    // ahead of the whole value. Preset 1 pads to two decimals but keeps 2.125. Presets 5 and 6
    // switch to the plural only above 1. Presets 7 and 8 put the unit first.
    const Case cases[] = {
        { 0, "3", "3" },       { 1, "3", "3.00" },       { 1, "2.125", "2.125" }, { 2, "0.25", "0:15" },
        { 2, "1.5", "1:30" },  { 2, "-0.5", "-0:30" },   { 2, "-1.25", "-1:15" }, { 3, "2.5", "2:30h" },
        { 4, "1.5", "1h30m" }, { 5, "3", "3 pcs" },      { 5, "1", "1 pc" },      { 6, "1", "1.00 pc" },
        { 7, "3", "pcs 3" },   { 8, "1.5", "pcs 1.50" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.preset) + " " + c.quantity);
        MOUnit *pieces = unit("pc", "pcs", c.preset);
        EXPECT_EQ(pieces->resolvedFormatWithQuantity(dec(c.quantity)), QString::fromUtf8(c.text));
    }
}

// Each time must come back the same. Cutting off instead of rounding to the minute would turn
// 1.333… into 1:19.
TEST_F(MOUnitTest, TimeTypedAsHoursAndMinutes_IsWrittenBackTheSame)
{
    // 1:20 is kept as 1.333…; it must not come back as 1:19.
    MOUnit *hours = unit("h", "h", 2);
    for (const char *typed : { "1:20", "0:01", "2:59", "10:40" }) {
        std::optional<Decimal> quantity;
        ASSERT_TRUE(MOUnit::parseQuantityString(QString::fromLatin1(typed), &quantity));
        EXPECT_EQ(hours->resolvedFormatWithQuantity(*quantity), QString::fromLatin1(typed));
    }
}

TEST_F(MOUnitTest, PresetsSetTypeAndScales_AnUnknownOneKeepsTheFormat)
{
    MOUnit *made = MOUnit::insertUnitWithDisplayString(QStringLiteral("day"), *context);
    // A new unit gets a quantity-then-unit format, and its plural is the same as its singular.
    EXPECT_EQ(made->format(), QStringLiteral("<t><quantity/> <unit/></t>"));
    EXPECT_EQ(made->plural(), QStringLiteral("day"));
    made->setPlural(QStringLiteral("days"));
    MOUnit::assignValuesForFormatterId(3, *made);
    EXPECT_EQ(made->type(), 1);
    EXPECT_EQ(made->minScale(), 0);
    EXPECT_EQ(made->maxScale(), 7);
    EXPECT_EQ(made->plural(), QStringLiteral("day"));
    made->setMinScale(2);
    // Id 9 resets the type and the minimum scale but leaves the format from preset 3 as it was.
    MOUnit::assignValuesForFormatterId(9, *made);
    EXPECT_EQ(made->type(), 0);
    EXPECT_EQ(made->minScale(), 0);
    EXPECT_EQ(made->format(), QStringLiteral("<t><hours>time</hours>:<minutes>time</minutes>h</t>"));
}

// With no format, the number formatter writes the quantity with the preset's two decimals and
// grouping. Switching to type 1 writes it as h:mm instead, so 1.75 gives 1:45.
TEST_F(MOUnitTest, EmptyFormat_WritesWithTheUnitsFormatter)
{
    MOUnit *pieces = unit("pc", "pcs", 1);
    pieces->setFormat(QString());
    EXPECT_EQ(pieces->resolvedFormatWithQuantity(dec("1234.5")), QStringLiteral("1,234.50"));
    pieces->setType(1);
    EXPECT_EQ(pieces->resolvedFormatWithQuantity(dec("1.75")), QStringLiteral("1:45"));
}

TEST_F(MOUnitTest, Insert_PlacesUnitsInOrderAndLooksThemUpExactly)
{
    MOUnit *first = MOUnit::insertUnitWithDisplayString(QStringLiteral("pc"), *context);
    // Passing true inserts the unit when none matches. Order follows insertion: 0, then 1.
    MOUnit *second = MOUnit::unitForDisplayString(QStringLiteral("kg*"), *context, true);
    EXPECT_EQ(first->order(), 0);
    EXPECT_EQ(second->order(), 1);
    EXPECT_EQ(MOUnit::unitForDisplayString(QStringLiteral("pc"), *context, false), first);
    EXPECT_EQ(MOUnit::unitForDisplayString(QStringLiteral("kg*"), *context, false), second);
    // Names from users or files are no patterns.
    EXPECT_EQ(MOUnit::unitForDisplayString(QStringLiteral("*"), *context, false), nullptr);
    EXPECT_EQ(MOUnit::unitForDisplayString(QStringLiteral("p?"), *context, false), nullptr);
    // An empty name gives no unit, even when creation is asked for.
    EXPECT_EQ(MOUnit::unitForDisplayString(QString(), *context, true), nullptr);
    save();
    open();
    // The order survives a save and reopen.
    EXPECT_EQ(MOUnit::unitForDisplayString(QStringLiteral("kg*"), *context, false)->order(), 1);
}

TEST_F(MOUnitTest, FirstUnitAsked_BecomesTheDefault)
{
    MOUnit *first = MOUnit::insertUnitWithDisplayString(QStringLiteral("pc"), *context);
    MOUnit *second = MOUnit::insertUnitWithDisplayString(QStringLiteral("kg"), *context);
    // No unit has been made the default yet. The first unit whose isDefault is read then takes the
    // role, so the later read of first is false.
    EXPECT_EQ(MOUnit::defaultUnit(*context), nullptr);
    EXPECT_TRUE(second->valueForKey(QStringLiteral("isDefault")).toBool());
    EXPECT_FALSE(first->isDefault());
    // Clearing the flag on a unit that is not the default leaves the default where it is. Setting
    // the flag on first moves the default to it.
    first->setIsDefault(false);
    EXPECT_EQ(MOUnit::defaultUnit(*context), second);
    first->setIsDefault(true);
    EXPECT_EQ(MOUnit::defaultUnit(*context), first);
}

TEST_F(MOUnitTest, DeletedDefault_ReadsAsNoneAndTheNextAskedTakesOver)
{
    MOUnit *first = MOUnit::insertUnitWithDisplayString(QStringLiteral("pc"), *context);
    MOUnit *second = MOUnit::insertUnitWithDisplayString(QStringLiteral("kg"), *context);
    first->setIsDefault(true);
    context->deleteObject(first);
    // After the default unit is deleted, defaultUnit reads none until another unit's isDefault is
    // asked for.
    EXPECT_EQ(MOUnit::defaultUnit(*context), nullptr);
    EXPECT_TRUE(second->isDefault());
    EXPECT_EQ(MOUnit::defaultUnit(*context), second);
}

TEST_F(MOUnitTest, UnitInUse_CannotBeDeleted)
{
    MOUnit *pieces = MOUnit::insertUnitWithDisplayString(QStringLiteral("pc"), *context);
    // With no reference, deletion is allowed, and a null error pointer is accepted.
    EXPECT_TRUE(pieces->canDelete(nullptr));
    auto *line = insert<MOLineItem>();
    line->setUnit3(pieces);
    Error error;
    EXPECT_TRUE(pieces->isInUse());
    EXPECT_FALSE(pieces->canDelete(&error));
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("This unit is being used by other items."));
    line->setUnit3(nullptr);
    // A reference from an item's unit blocks deletion just as a line item's unit3 does.
    insert<MOItem>()->setUnit(pieces);
    EXPECT_FALSE(pieces->canDelete(nullptr));
}

TEST_F(MOUnitTest, DisplayString_IsPluralAboveOne)
{
    MOUnit *pieces = unit("pc", "pcs", 5);
    // Only a quantity above 1 takes the plural. 1 and no quantity at all take the singular, and an
    // empty plural falls back to the singular.
    EXPECT_EQ(pieces->displayStringForQuantity(dec("1.01")), QStringLiteral("pcs"));
    EXPECT_EQ(pieces->displayStringForQuantity(dec("1")), QStringLiteral("pc"));
    EXPECT_EQ(pieces->displayStringForQuantity(std::nullopt), QStringLiteral("pc"));
    pieces->setPlural(QString());
    EXPECT_EQ(pieces->displayStringForQuantity(dec("3")), QStringLiteral("pc"));
}

} // namespace
