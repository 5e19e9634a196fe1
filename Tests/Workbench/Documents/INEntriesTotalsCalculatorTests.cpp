#include "Workbench/Documents/DocumentsTestSupport.h"

#include "Model/Entities/MOCurrency.h"
#include "Workbench/Documents/INEntriesTotalsCalculator.h"

namespace {

using INEntriesTotalsCalculatorTest = DocumentsTest;

// With documents in two currencies listed, both are offered; the sums take only the chosen currency's
// documents, and the choice stays while the list changes.
TEST_F(INEntriesTotalsCalculatorTest, TwoCurrencies_SumOnlyTheChosenOne)
{
    MOEntry *euros = makeInvoice({ { QStringLiteral("Bread"), QStringLiteral("2"), QStringLiteral("10") } });
    MOEntry *moreEuros = makeInvoice({ { QStringLiteral("Rolls"), QStringLiteral("1"), QStringLiteral("5") } });
    MOEntry *francs = makeInvoice({ { QStringLiteral("Cake"), QStringLiteral("1"), QStringLiteral("40") } });
    francs->setCurrency(MOCurrency::currencyForCode(QStringLiteral("CHF"), *context, true));
    settle();
    const QString euro = euros->currency()->code();
    ASSERT_NE(euro, QStringLiteral("CHF"));

    INEntriesTotalsCalculator totals;
    totals.setContent({ euros, francs, moreEuros }, euro);
    EXPECT_EQ(totals.codes().size(), 2);
    EXPECT_TRUE(totals.codes().contains(QStringLiteral("CHF")));
    EXPECT_EQ(totals.selectedCode(), euro) << "the default currency first";
    EXPECT_EQ(totals.entries(), (QList<MOEntry *> { euros, moreEuros }));
    EXPECT_EQ(totals.net(), euros->net() + moreEuros->net());
    EXPECT_EQ(totals.gross(), euros->gross() + moreEuros->gross());

    totals.setSelectedCode(QStringLiteral("CHF"));
    EXPECT_EQ(totals.entries(), QList<MOEntry *> { francs });
    EXPECT_EQ(totals.net(), francs->net());
    totals.setContent({ euros, francs }, euro);
    EXPECT_EQ(totals.selectedCode(), QStringLiteral("CHF")) << "the choice stays";

    totals.setContent({ euros }, euro);
    EXPECT_EQ(totals.selectedCode(), euro) << "a currency no longer listed gives way";
    totals.setContent({}, euro);
    EXPECT_TRUE(totals.codes().isEmpty());
    EXPECT_EQ(totals.gross(), Decimal::zero());
}

} // namespace
