/*
 * Checks tax rules of up to three taxes, each with a mode and a rate, where mode -1 or a missing
 * mode means the tax is not used. A rule's taxes are read in order and stop at the first unused
 * one, and a mode out of range counts as unused and is logged once. buttonTitle, enumerateTaxes,
 * INTaxCalculator and INTaxableInfo all follow this one reading, so the tests cross-check them.
 * configure() sets each tax from a {mode, rate} pair.
 */
#include "Model/DocumentFixture.h"

#include "Logging/RecordingLogger.h"
#include "Model/Taxes/INTaxableInfo.h"

using MOTaxRuleTest = DocumentTest;

TEST_F(MOTaxRuleTest, NewRule_UsesNoTax)
{
    auto *rule = insert<MOTaxRule>();
    EXPECT_EQ(rule->tax1Mode(), -1);
    EXPECT_EQ(rule->tax2Mode(), -1);
    EXPECT_EQ(rule->tax3Mode(), -1);
    EXPECT_FALSE(rule->isTaxable1());
    EXPECT_EQ(rule->buttonTitle(), QStringLiteral("Not Taxable"));
    // With no tax in use, a net of 100 yields an empty Decimal rather than a computed zero.
    EXPECT_EQ(INTaxCalculator::taxForNet(dec("100"), rule, dec("0.01")), Decimal());
}

TEST_F(MOTaxRuleTest, MissingMode_ReadsAsNotUsed)
{
    auto *rule = insert<MOTaxRule>();
    configure(rule, { { 0, "19" } });
    // Clearing the stored mode must read back as -1, not 0, since 0 would tax the net amount.
    rule->setValueForKey(QVariant(), QStringLiteral("tax1Mode"));
    EXPECT_EQ(rule->tax1Mode(), -1) << "a missing mode is not 'on the net amount'";
    EXPECT_EQ(INTaxCalculator::taxForNet(dec("100"), rule, dec("0.01")), Decimal());
}

TEST_F(MOTaxRuleTest, ButtonTitle_ListsTheRatesOfTheUsedTaxes)
{
    struct Case
    {
        std::initializer_list<Tax> taxes;
        const char *title;
    } const cases[] = {
        { { { 0, "10" }, { 1, "5" }, { -1, nullptr } }, "10% + 5%" },
        { { { 0, "19" } }, "19%" },
        { { { 0, "7.5" }, { -1, "5" }, { 0, "2" } }, "7.5%" },
        { { { 0, "10.00" }, { 0, "0" }, { 1, "2.50" } }, "10% + 0% + 2.5%" },
        { { { -1, "19" }, { 0, "7" } }, "Not Taxable" },
        { { { 0, "10" }, { 7, "5" } }, "10%" },
    };
    for (const Case &c : cases) {
        auto *rule = insert<MOTaxRule>();
        configure(rule, c.taxes);
        EXPECT_EQ(rule->buttonTitle(), QString::fromLatin1(c.title));
        // The key-value path must give the same title as the accessor.
        EXPECT_EQ(rule->valueForKey(QStringLiteral("buttonTitle")), QString::fromLatin1(c.title));
    }
}

// Tax 2's mode 5 is out of range, so tax 2 is unused and tax 3 is skipped though its mode is 0. A
// net of 100 is then taxed only 10% = 10.
TEST_F(MOTaxRuleTest, ModeOutOfRange_IsNotUsedAndEndsTheList)
{
    auto logger = std::make_shared<RecordingLogger>();
    LGLog::addLogger(logger);
    auto *rule = insert<MOTaxRule>();
    configure(rule, { { 0, "10" }, { 5, "5" }, { 0, "2" } });
    EXPECT_EQ(INTaxCalculator::taxForNet(dec("100"), rule, dec("0.01")), dec("10"));
    QList<int> numbers;
    rule->enumerateTaxes(
        [&](int number, int, const std::optional<Decimal> &, const QString &) { numbers.append(number); });
    EXPECT_EQ(numbers, QList<int> { 1 });
    const INTaxCalculator::Terms terms = INTaxCalculator::extractModes(rule);
    // Index 1 is tax 2, which has no mode and no rate after extraction.
    EXPECT_EQ(terms.modes[1], -1);
    EXPECT_FALSE(terms.rates[1]);
    // The log is flushed before the logger is removed, so every record reaches it. Only one
    // warning may appear even though the rule was read three times above.
    LGLog::flushLog();
    LGLog::removeLogger(logger);
    ASSERT_EQ(logger->texts().size(), 1u) << "logged once per rule, not on every computation";
    EXPECT_TRUE(logger->texts().front().contains(QStringLiteral("tax 2 has the mode 5")));
}

TEST_F(MOTaxRuleTest, EnumerateTaxes_StopsAtTheFirstUnusedTax)
{
    auto *rule = insert<MOTaxRule>();
    // Tax 2 has a mode but no rate and is still listed, with "-" for the rate. Tax 3's mode -1
    // ends the list.
    configure(rule, { { 0, "19" }, { 1, nullptr }, { -1, "5" } });
    rule->setTax1Name(QStringLiteral("VAT"));
    rule->setTax2Name(QStringLiteral("Levy"));
    QStringList seen;
    rule->enumerateTaxes([&](int number, int mode, const std::optional<Decimal> &rate, const QString &name) {
        seen.append(QStringLiteral("%1:%2:%3:%4")
                        .arg(number)
                        .arg(mode)
                        .arg(rate ? rate->toString() : QStringLiteral("-"), name));
    });
    EXPECT_EQ(seen, (QStringList { QStringLiteral("1:0:19:VAT"), QStringLiteral("2:1:-:Levy") }));
}

TEST_F(MOTaxRuleTest, TaxableFlags_ChangeWithTheirModes)
{
    auto *rule = insert<MOTaxRule>();
    // Counts change notifications for these keys. isTaxable2 must stay at zero because setting
    // only a rate does not change a taxable flag. buttonTitle changes once for the mode and once
    // for the rate.
    KeyChangeCounter counter(
        rule, { QStringLiteral("isTaxable1"), QStringLiteral("isTaxable2"), QStringLiteral("buttonTitle") });
    rule->setTax1Mode(0);
    rule->setTax2Rate(dec("5"));
    EXPECT_EQ(counter.count("isTaxable1"), 1);
    EXPECT_EQ(counter.count("isTaxable2"), 0);
    EXPECT_EQ(counter.count("buttonTitle"), 2);
    EXPECT_TRUE(rule->valueForKey(QStringLiteral("isTaxable1")).toBool());
    // The rule is not referenced by anything here, so it is not in use.
    EXPECT_FALSE(rule->valueForKey(QStringLiteral("isInUse")).toBool());
}

TEST_F(MOTaxRuleTest, TaxableInfo_SplitsAnAmountWithOrWithoutTax)
{
    // Tax 1 has mode 0 at 10%, and tax 2 has mode 1 at 5%. The rule is the one the tax group holds
    // for the fixture's client group.
    MOItemGroup *group = itemGroupTaxedBy({ { 0, "10" }, { 1, "5" } });
    MOTaxGroup *taxGroup = group->taxGroup();
    taxGroup->setName(QStringLiteral("Standard"));
    taxGroup->setShortName(QStringLiteral("S"));
    const MOTaxRule *rule = taxGroup->taxRuleForClientGroup(clientGroup);

    // From the gross: a net of 100 gives tax 1 = 10, and mode 1 taxes the net plus tax 1, so tax 2
    // = 5% of 110 = 5.5. 100 + 10 + 5.5 = 115.50.
    const INTaxableInfo gross(rule, dec("115.50"), INTaxableInfo::Amount::IncludesTax);
    EXPECT_EQ(gross.net(), dec("100"));
    EXPECT_EQ(gross.totalTax(), dec("15.5"));
    EXPECT_EQ(gross.gross(), dec("115.50"));
    EXPECT_EQ(gross.tax(1), dec("10"));
    EXPECT_EQ(gross.tax(2), dec("5.5"));
    EXPECT_FALSE(gross.tax(3));

    // From the net: tax 1 = 3.333 and tax 2 = 5% of 36.663 = 1.83315, for a total of 5.16615.
    const INTaxableInfo net(rule, dec("33.33"), INTaxableInfo::Amount::ExcludesTax);
    EXPECT_EQ(net.net(), dec("33.33"));
    EXPECT_EQ(net.totalTax(), dec("5.16615")) << "not rounded: documents round where they sum";
    EXPECT_EQ(net.gross(), dec("38.49615"));

    // The info also exposes the tax group's names and the rule's modes by key. The unused tax 3
    // reads as an invalid QVariant.
    EXPECT_EQ(net.valueForKey(QStringLiteral("name")), QStringLiteral("Standard"));
    EXPECT_EQ(net.valueForKey(QStringLiteral("shortName")), QStringLiteral("S"));
    EXPECT_EQ(net.valueForKey(QStringLiteral("tax2Mode")).toInt(), 1);
    EXPECT_EQ(net.valueForKey(QStringLiteral("tax3Mode")).toInt(), -1);
    EXPECT_FALSE(net.valueForKey(QStringLiteral("tax3")).isValid());
    EXPECT_EQ(net.valueForKey(QStringLiteral("totalTax")).value<Decimal>(), dec("5.16615"));
    EXPECT_EQ(INTaxableInfo::attributeKeys().size(), 14);
    // Every one of the 14 listed keys must resolve without being reported as undefined.
    for (const QString &key : INTaxableInfo::attributeKeys()) {
        KeyValue::UndefinedKeyRecorder recorder;
        net.valueForKey(key);
        EXPECT_FALSE(recorder.hasUndefinedKey()) << key.toStdString();
    }
}
