#include "Platform/Foundation/Decimal.h"
#include "Platform/ObjectStore/SqlFunctions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

int orderOfDecimals(const std::string &a, const std::string &b)
{
    const std::strong_ordering order
        = Decimal::fromString(QString::fromStdString(a)) <=> Decimal::fromString(QString::fromStdString(b));
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

} // namespace

// The stored decimals' collation orders every pair of texts as the Decimals they read as are ordered,
// whether it compares their digits or reads them.
TEST(SqlFunctions, DecimalCollation_OrdersTextsAsTheirDecimals)
{
    const std::vector<std::string> texts {
        "0", "-0", "0.0", "-0.000", "00", "1", "-1", "10", "9", "9.99", "10.00", "010", "0.5", "0.50", "0.05",
        "-0.5", "-0.05", "-10", "-9.99", "123456.78", "123456.780", "-123456.78", "123456.79", "1234567.8",
        "0.001", "0.0010", "1.000000000000000000000000000000000001", "99999999999999999999999999999999999999",
        "-99999999999999999999999999999999999999", "100000000000000000000000000000000000000",
        "123456789012345678901234567890123456789.5", "123456789012345678901234567890123456789",
        "1e3", "1000", "-1E-2", "+5", "5", " 5", ".5", "5.", "-", "", "NaN", "abc", "1.2.3", "--1",
    };
    for (const std::string &a : texts) {
        for (const std::string &b : texts) {
            EXPECT_EQ(SqlFunctions::compareDecimalTexts(a, b), orderOfDecimals(a, b)) << "\"" << a << "\" against \""
                                                                                      << b << "\"";
        }
    }
}
