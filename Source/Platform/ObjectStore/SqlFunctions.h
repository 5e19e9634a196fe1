// The SQL functions and collations of our own that let a query judge stored values exactly as the
// in-memory evaluation of predicates and sort descriptors does: decimals (stored as text) compared and
// summed exactly, strings ordered by UTF-16 code units as QString orders them, [c] and [d] folding,
// LIKE with * and ?, and the case-insensitive and natural orders. Registered on every connection the
// store opens. Pure functions; SQLite calls them on the thread that runs the statement.
//
// | name                              | what                                                              |
// |-----------------------------------|-------------------------------------------------------------------|
// | ambrel_numcmp(a, b)               | -1, 0, 1 comparing two numbers as ValueComparison does; INTEGER is |
// |                                   | an integer, REAL a double, TEXT a Decimal; NULL when either is    |
// |                                   | NULL or not a number                                              |
// | ambrel_textcmp(options, a, b)     | -1, 0, 1 comparing texts with [c]/[d] folding; `b` is already     |
// |                                   | folded; NULL when either is not text                              |
// | ambrel_textmatch(op, options,     | 1 when `text` (folded here) and `pattern` (already folded) stand  |
// |   text, pattern)                  | in the relation `op` (TextMatch), 0 otherwise and for non-text    |
// | ambrel_sum(x)                     | aggregate: the exact sum of integers and decimal texts, as decimal |
// |                                   | text; NULL over no values                                         |
// | ambrel_add(a, b), ambrel_sub(a, b)| a + b, a - b, a * b exactly, as decimal text; NULL when either is |
// |   ambrel_mul(a, b)                | NULL or not a number                                              |
// | ambrel_add(a, b, c, ...)          | the same as nested ambrel_add calls from the left, in one call    |
// | COLLATE ambrel_utf16              | strings by UTF-16 code unit (QString::compare)                    |
// | COLLATE ambrel_caseless           | case-folded, then by UTF-16 code unit                             |
// | COLLATE ambrel_natural            | case-folded with digit runs as numbers (sort descriptors' natural) |
// | COLLATE ambrel_decimal            | decimal texts numerically; "NaN" and unreadable text first        |
#pragma once

#include <string_view>

struct sqlite3;

namespace SqlFunctions {

// The relations of ambrel_textmatch, as ComparisonPredicate spells them.
enum class TextMatch : int {
    Equal = 0,
    BeginsWith = 1,
    EndsWith = 2,
    Contains = 3, // pattern is a substring of text
    In = 4, // text is a substring of pattern
    Like = 5, // * any run, ? one character, \ escapes
};

inline constexpr const char *kUtf16Collation = "ambrel_utf16";
inline constexpr const char *kCaselessCollation = "ambrel_caseless";
inline constexpr const char *kNaturalCollation = "ambrel_natural";
inline constexpr const char *kDecimalCollation = "ambrel_decimal";

// -1, 0, 1: the order of COLLATE ambrel_decimal.
int compareDecimalTexts(std::string_view a, std::string_view b);

// Registers every function and collation above on the connection; false when SQLite refuses one.
bool registerAll(sqlite3 *db);

} // namespace SqlFunctions
