#include "Platform/Foundation/Decimal.h"
#include "Platform/ObjectStore/SqlFunctions.h"
#include "Platform/Predicates/SortDescriptor.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

namespace {

int orderOfDecimals(const std::string &a, const std::string &b)
{
    const std::strong_ordering order
        = Decimal::fromString(QString::fromStdString(a)) <=> Decimal::fromString(QString::fromStdString(b));
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// An in-memory database with the functions registered.
class FunctionsDatabase
{
public:
    FunctionsDatabase()
    {
        if (sqlite3_open(":memory:", &m_db) != SQLITE_OK || !SqlFunctions::registerAll(m_db)) {
            sqlite3_close(m_db);
            m_db = nullptr;
        }
    }
    ~FunctionsDatabase() { sqlite3_close(m_db); }
    FunctionsDatabase(const FunctionsDatabase &) = delete;
    FunctionsDatabase &operator=(const FunctionsDatabase &) = delete;

    bool isOpen() const { return m_db != nullptr; }
    // The text of the first column of the statement's first row; none for NULL or no row.
    std::optional<std::string> evaluate(const std::string &sql) const
    {
        sqlite3_stmt *statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
        std::optional<std::string> result;
        if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_type(statement, 0) != SQLITE_NULL)
            result = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
        return result;
    }

private:
    sqlite3 *m_db = nullptr;
};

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

// The store's natural collation orders every pair of texts as a sort in memory does (runs of digits by
// their value, letters without their case), whether both are ASCII (compared as bytes) or not.
TEST(SqlFunctions, NaturalCollation_OrdersTextsAsMemoryDoes)
{
    FunctionsDatabase database;
    ASSERT_TRUE(database.isOpen());
    const std::vector<std::string> texts {
        "", "0", "00", "007", "7", "9", "10", "2026-9", "2026-10", "2026-100", "2026-0100", "R-7", "r-007",
        "item 2", "Item 10", "ITEM 9", "item", "items", "a", "A", "ab", "a1b", "a01b", "a1", "a 1", "Zebra",
        "zebra 3", "\xc3\x84rger 2", "\xc3\xa4rger 10", "Arger 3", "\xc3\x9f 1", "ss 1", "\xef\xbc\x91\xef\xbc\x90",
        "z", "~", "_1", "-1",
    };
    const std::string collation = SqlFunctions::kNaturalCollation;
    for (const std::string &a : texts) {
        for (const std::string &b : texts) {
            const std::optional<std::string> order = database.evaluate(
                "SELECT ('" + a + "' > '" + b + "' COLLATE " + collation + ") - ('" + a + "' < '" + b + "' COLLATE "
                + collation + ")");
            ASSERT_TRUE(order);
            const int inMemory = SortDescriptor::compareStrings(QString::fromStdString(a), QString::fromStdString(b),
                                                                SortDescriptor::Comparison::Natural);
            EXPECT_EQ(std::stoi(*order), inMemory) << "\"" << a << "\" against \"" << b << "\"";
        }
    }
}

// Exact arithmetic of stored numbers (decimal texts and integers) gives what Decimal gives, as decimal text;
// a NULL or a value that is no number gives NULL.
TEST(SqlFunctions, Arithmetic_IsDecimalsExactly)
{
    FunctionsDatabase database;
    ASSERT_TRUE(database.isOpen());
    const auto evaluate = [&database](const std::string &sql) { return database.evaluate(sql); };
    const struct
    {
        const char *a;
        const char *b;
    } numbers[] = {
        { "'0.1'", "'0.2'" }, { "'99999999999999999999999999999999.5'", "'0.5'" }, { "3", "'-2.25'" },
        { "'1.5'", "4" }, { "7", "-7" }, { "'-0.001'", "'1000'" },
        // Integers, figured without Decimals where they fit in 64 bits, and as Decimals where they do not.
        { "'12'", "'30'" }, { "'-5'", "5" }, { "'5'", "'5'" }, { "'0012'", "'-0'" },
        { "'999999999999999999'", "'999999999999999999'" }, { "9223372036854775807", "'1'" },
        { "-9223372036854775807", "'-2'" }, { "'1234567890123456789'", "1" }, { "'+3'", "'1'" }, { "' 4'", "2" },
    };
    for (const auto &[a, b] : numbers) {
        const auto decimal = [](std::string text) {
            if (text.front() == '\'')
                text = text.substr(1, text.size() - 2);
            return Decimal::fromString(QString::fromStdString(text));
        };
        const Decimal x = decimal(a);
        const Decimal y = decimal(b);
        const std::string args = std::string("(") + a + ", " + b + ")";
        EXPECT_EQ(evaluate("SELECT ambrel_add" + args), (x + y).toString().toStdString()) << args;
        EXPECT_EQ(evaluate("SELECT ambrel_sub" + args), (x - y).toString().toStdString()) << args;
        EXPECT_EQ(evaluate("SELECT ambrel_mul" + args), (x * y).toString().toStdString()) << args;
    }
    for (const char *operands : { "(NULL, '1')", "('1', NULL)", "(x'01', 2)" }) {
        for (const char *function : { "ambrel_add", "ambrel_sub", "ambrel_mul" })
            EXPECT_EQ(evaluate(std::string("SELECT ") + function + operands), std::nullopt) << function << operands;
    }
}

// Sums and comparisons of integer texts, which SQL figures as integers while they fit, are those of the
// Decimals they read as.
TEST(SqlFunctions, SumAndOrderOfIntegers_AreThoseOfTheirDecimals)
{
    FunctionsDatabase database;
    ASSERT_TRUE(database.isOpen());
    const auto evaluate = [&database](const std::string &sql) { return database.evaluate(sql); };
    const struct
    {
        std::vector<std::string> values;
        std::optional<std::string> sum;
    } sums[] = {
        { { "'12'", "'30'", "NULL" }, "42" },
        { { "'5'", "'-5'" }, "0" },
        { { "9223372036854775807", "'1'" }, "9223372036854775808" },
        { { "'999999999999999999'", "'999999999999999999'", "'-1'" }, "1999999999999999997" },
        { { "'2'", "'1.5'", "3" }, "6.5" },
        { { "'1.5'", "'2'" }, "3.5" },
        { { "'7'", "2.5" }, "9.5" },
        { { "NULL" }, std::nullopt },
    };
    for (const auto &[values, sum] : sums) {
        std::string rows;
        for (const std::string &value : values)
            rows += (rows.empty() ? "(" : ", (") + value + ")";
        EXPECT_EQ(evaluate("SELECT ambrel_sum(column1) FROM (VALUES " + rows + ")"), sum) << rows;
    }
    const struct
    {
        const char *a;
        const char *b;
        const char *order;
    } orders[] = {
        { "'12'", "'9'", "1" }, { "'-3'", "2", "-1" }, { "'7'", "'7.0'", "0" }, { "'10'", "9.5", "1" },
        { "'100000000000000000'", "'99999999999999999.9'", "1" }, { "'0012'", "12", "0" }, { "'-0'", "'0'", "0" },
    };
    for (const auto &[a, b, order] : orders)
        EXPECT_EQ(evaluate(std::string("SELECT ambrel_numcmp(") + a + ", " + b + ")"), std::string(order)) << a << " " << b;
}
