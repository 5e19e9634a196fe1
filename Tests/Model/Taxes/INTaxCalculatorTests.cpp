/*
 * Checks INTaxCalculator's two directions on up to three stacked taxes. taxForNet turns a net
 * amount into per-tax amounts and a total, and netForGross divides a gross amount back to the net.
 * Each tax has a mode and a rate. Mode 0 taxes the net, mode k taxes the net plus taxes 1 to k,
 * and -1 is unused. The cases also pin which terms end the list early and how the unit rounds each
 * tax. A null rule stands for no tax at all.
 */
#include "Model/Taxes/INTaxCalculator.h"
#include "TestDecimals.h"

#include <gtest/gtest.h>

namespace {

// Builds terms from plain arrays so each case reads as one row; the cases use a null rate text for
// a tax that has no rate.
INTaxCalculator::Terms terms(std::array<int, 3> modes, std::array<const char *, 3> rates)
{
    INTaxCalculator::Terms result;
    result.modes = modes;
    for (std::size_t i = 0; i < 3; ++i)
        result.rates[i] = optionalDec(rates[i]);
    return result;
}

// One table row of the stacking test: the net, the terms, the rounding unit (null for none), the
// expected per-tax amounts and the expected total.
struct NetCase
{
    const char *name;
    const char *net;
    std::array<int, 3> modes;
    std::array<const char *, 3> rates;
    const char *unit;
    std::array<const char *, 3> taxes; // null: the slot stays empty
    const char *total;
};

} // namespace

// Worked case: net 33.33 at 19% gives 6.3327, rounded to 6.33. The next base is 39.66, and 7% of
// it gives 2.7762, rounded to 2.78, for a total of 9.11. Without a unit the second tax uses the
// unrounded 39.6627. The ending rules are pinned too: an unused tax, a missing rate, or a mode
// naming the tax itself or a later tax each stops the list there. Later taxes are then not
// computed, even if valid.
TEST(INTaxCalculator, TaxForNet_StacksRoundsAndEndsTheListAsTheTermsSay)
{
    const NetCase cases[] = {
        { "tax 2 on net plus tax 1",
          "100",
          { 0, 1, -1 },
          { "10", "5", nullptr },
          "0.01",
          { "10", "5.5", nullptr },
          "15.5" },
        { "each tax rounded before it joins the next base",
          "33.33",
          { 0, 1, -1 },
          { "19", "7", nullptr },
          "0.01",
          { "6.33", "2.78", nullptr },
          "9.11" },
        { "only tax 1", "100", { 0, -1, -1 }, { "19", "7", "0" }, "0.01", { "19", nullptr, nullptr }, "19" },
        { "tax 1 unused: no taxes",
          "100",
          { -1, 0, 0 },
          { "19", "7", "5" },
          "0.01",
          { nullptr, nullptr, nullptr },
          "0" },
        { "tax 3 after an unused tax 2 is ignored",
          "100",
          { 0, -1, 0 },
          { "10", "5", "2" },
          "0.01",
          { "10", nullptr, nullptr },
          "10" },
        { "a tax without a rate ends the list",
          "100",
          { 0, 0, 0 },
          { "10", nullptr, "2" },
          "0.01",
          { "10", nullptr, nullptr },
          "10" },
        { "all three on the net", "100", { 0, 0, 0 }, { "10", "5", "2" }, "0.01", { "10", "5", "2" }, "17" },
        { "tax 3 on net plus both", "100", { 0, 1, 2 }, { "10", "10", "10" }, "0.01", { "10", "11", "12.1" }, "33.1" },
        { "halves away from zero to the cent",
          "10.25",
          { 0, -1, -1 },
          { "10", nullptr, nullptr },
          "0.01",
          { "1.03", nullptr, nullptr },
          "1.03" },
        { "halves away from zero below zero",
          "-10.25",
          { 0, -1, -1 },
          { "10", nullptr, nullptr },
          "0.01",
          { "-1.03", nullptr, nullptr },
          "-1.03" },
        { "to a unit of 0.05",
          "10.25",
          { 0, -1, -1 },
          { "10", nullptr, nullptr },
          "0.05",
          { "1.05", nullptr, nullptr },
          "1.05" },
        { "no unit: not rounded",
          "33.33",
          { 0, 1, -1 },
          { "19", "7", nullptr },
          nullptr,
          { "6.3327", "2.776389", nullptr },
          "9.109089" },
        { "a unit of zero: not rounded",
          "10.25",
          { 0, -1, -1 },
          { "10", nullptr, nullptr },
          "0",
          { "1.025", nullptr, nullptr },
          "1.025" },
        // Damaged rules: a mode a tax may not have is "not used", never a read past the computed taxes.
        { "tax 1 including itself",
          "100",
          { 1, 0, -1 },
          { "10", "5", nullptr },
          "0.01",
          { nullptr, nullptr, nullptr },
          "0" },
        { "tax 2 including tax 2", "100", { 0, 2, 0 }, { "10", "5", "2" }, "0.01", { "10", nullptr, nullptr }, "10" },
        { "tax 3 including a fourth tax",
          "100",
          { 0, 0, 3 },
          { "10", "5", "2" },
          "0.01",
          { "10", "5", nullptr },
          "15" },
        { "a mode far outside", "100", { 0, 1, 99 }, { "10", "5", "2" }, "0.01", { "10", "5.5", nullptr }, "15.5" },
        { "a mode below -1", "100", { -7, 0, 0 }, { "10", "5", "2" }, "0.01", { nullptr, nullptr, nullptr }, "0" },
    };
    for (const NetCase &c : cases) {
        // Names the failing case in every expectation message, since all rows share one loop.
        SCOPED_TRACE(c.name);
        INTaxCalculator::Taxes taxes;
        // Any slot the calculator left unwritten would keep 999 and fail against the expected
        // empty or computed value.
        taxes.fill(dec("999")); // every slot is written
        const std::optional<Decimal> total
            = INTaxCalculator::taxForNet(dec(c.net), terms(c.modes, c.rates), optionalDec(c.unit), &taxes);
        // Compares text forms, so an absent result and a present one fit in the same expectation
        // and show readably on failure.
        EXPECT_EQ(optionalDecText(total), optionalDecText(optionalDec(c.total)));
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(optionalDecText(taxes[i]), optionalDecText(optionalDec(c.taxes[i]))) << "tax " << i + 1;
    }
}

// An absent net gives an absent total and must not touch the slots: taxes[0] keeps its earlier 1.
// The second call shows that the slots argument may be left out.
TEST(INTaxCalculator, TaxForNet_WithoutNet_GivesNoneAndLeavesTheSlots)
{
    INTaxCalculator::Taxes taxes;
    taxes[0] = dec("1");
    EXPECT_FALSE(INTaxCalculator::taxForNet(std::nullopt, terms({ 0, -1, -1 }, { "19", nullptr, nullptr }), dec("0.01"),
                                            &taxes));
    EXPECT_EQ(taxes[0], dec("1"));
    EXPECT_EQ(INTaxCalculator::taxForNet(dec("100"), terms({ 0, -1, -1 }, { "19", nullptr, nullptr }), dec("0.01")),
              dec("19"));
}

TEST(INTaxCalculator, NetForGross_DividesByTheStackedFactor)
{
    struct Case
    {
        const char *gross;
        std::array<int, 3> modes;
        std::array<const char *, 3> rates;
        const char *net;
    } const cases[] = {
        { "115.50", { 0, 1, -1 }, { "10", "5", nullptr }, "100" },
        { "119", { 0, -1, -1 }, { "19", nullptr, nullptr }, "100" },
        { "117", { 0, 0, 0 }, { "10", "5", "2" }, "100" },
        { "133.1", { 0, 1, 2 }, { "10", "10", "10" }, "100" },
        { "50", { -1, 0, 0 }, { "10", "5", "2" }, "50" },
        { "100", { 0, -1, -1 }, { "19", nullptr, nullptr }, "84.033613445378151260504201680672268908" },
        { "100", { 0, 0, -1 }, { "10", nullptr, nullptr }, "90.909090909090909090909090909090909091" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.gross);
        EXPECT_EQ(optionalDecText(INTaxCalculator::netForGross(dec(c.gross), terms(c.modes, c.rates))), c.net);
    }
    // No gross, no net.
    EXPECT_FALSE(INTaxCalculator::netForGross(std::nullopt, terms({ 0, -1, -1 }, { "19", nullptr, nullptr })));
}

TEST(INTaxCalculator, GrossToNetAndBack_GivesTheTaxesExactly)
{
    const INTaxCalculator::Terms stacked = terms({ 0, 1, -1 }, { "10", "5", nullptr });
    const std::optional<Decimal> net = INTaxCalculator::netForGross(dec("115.50"), stacked);
    INTaxCalculator::Taxes taxes;
    EXPECT_EQ(INTaxCalculator::taxForNet(net, stacked, std::nullopt, &taxes), dec("15.50"));
    EXPECT_EQ(taxes[0], dec("10"));
    EXPECT_EQ(taxes[1], dec("5.5"));
}

// With a null rule, taxForNet gives a zero total and leaves the first slot empty, and netForGross
// returns the gross unchanged.
TEST(INTaxCalculator, NoRule_UsesNoTax)
{
    INTaxCalculator::Taxes taxes;
    EXPECT_EQ(INTaxCalculator::taxForNet(dec("100"), static_cast<const MOTaxRule *>(nullptr), dec("0.01"), &taxes),
              Decimal());
    EXPECT_FALSE(taxes[0]);
    EXPECT_EQ(INTaxCalculator::netForGross(dec("100"), static_cast<const MOTaxRule *>(nullptr)), dec("100"));
}
