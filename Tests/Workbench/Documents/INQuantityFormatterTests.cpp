/*
 * Checks that the quantity formatter asks the function it was built with for the current row each
 * time, and formats by that row's unit. The key "unit1" names the row field it reads the unit
 * from. Each case sets the line's unit and checks that unit() follows it before a quantity is
 * formatted. Parsing takes typed text such as "2h30m", and leaves the value alone when the text is
 * refused.
 */
#include "Workbench/Documents/DocumentsTestSupport.h"

#include "Model/Entities/MOUnit.h"
#include "Workbench/Documents/INQuantityFormatter.h"

namespace {

using INQuantityFormatterTest = DocumentsTest;

// Each row formats with its own unit: a time unit as hours and minutes, a unit with two fraction digits
// with two, a row without a unit with the shared quantity formatter.
TEST_F(INQuantityFormatterTest, Format_UsesTheUnitOfTheRowItIsShownIn)
{
    MOUnit *hours = MOUnit::insertUnitWithDisplayString(QStringLiteral("h"), *context);
    hours->setType(1);
    MOUnit *metres = MOUnit::insertUnitWithDisplayString(QStringLiteral("m"), *context);
    metres->setType(0);
    // With both scales at 2, the quantity 2.5 is padded to "2.50".
    metres->setMinScale(2);
    metres->setMaxScale(2);
    MOLineItem *line = invoice->orderedLineItems().first();
    INQuantityFormatter formatter(QStringLiteral("unit1"), [line] { return line; });
    struct Case
    {
        MOUnit *unit;
        const char *quantity;
        const char *expected;
    };
    const Case cases[] = {
        { hours, "2.5", "2:30" },
        { metres, "2.5", "2.50" },
        { nullptr, "2.5", "2.5" },
        { nullptr, "3", "3" },
    };
    // With the hours unit, 2.5 becomes "2:30": half an hour is 30 minutes.
    for (const Case &c : cases) {
        line->setUnit1(c.unit);
        EXPECT_EQ(formatter.unit(), c.unit);
        EXPECT_EQ(
            formatter.stringForObjectValue(QVariant::fromValue(Decimal::fromString(QString::fromLatin1(c.quantity)))),
            QString::fromLatin1(c.expected));
    }
    // An empty variant formats to empty text; with no row at all, Decimal(1) still shows as "1".
    EXPECT_TRUE(formatter.stringForObjectValue({}).isEmpty());
    EXPECT_TRUE(INQuantityFormatter(QStringLiteral("unit1"), [] { return nullptr; })
                    .stringForObjectValue(QVariant::fromValue(Decimal(1)))
                == QStringLiteral("1"));
}

TEST_F(INQuantityFormatterTest, Parse_ReadsTypedQuantitiesAndRefusesOtherText)
{
    INQuantityFormatter formatter(QStringLiteral("unit1"), [] { return nullptr; });
    QVariant value;
    // "2h30m" reads as 2.5, since 30 minutes is half an hour.
    ASSERT_TRUE(formatter.getObjectValue(&value, QStringLiteral("2h30m")));
    EXPECT_EQ(value.value<Decimal>(), Decimal::fromString(u"2.5"));
    ASSERT_TRUE(formatter.getObjectValue(&value, QString()));
    EXPECT_TRUE(value.isNull()) << "empty text is no quantity";
    QString reason;
    // The value is set to 7 first, so a failed parse can be seen to keep it and to fill in reason.
    value = QVariant::fromValue(Decimal(7));
    EXPECT_FALSE(formatter.getObjectValue(&value, QStringLiteral("two"), &reason));
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_EQ(value.value<Decimal>(), Decimal(7)) << "left alone";
}

} // namespace
