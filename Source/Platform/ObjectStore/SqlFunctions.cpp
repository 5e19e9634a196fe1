#include "Platform/ObjectStore/SqlFunctions.h"

#include "Platform/Foundation/Decimal.h"
#include "Platform/KeyValue/ValueComparison.h"
#include "Platform/Predicates/NaturalOrder.h"
#include "Platform/Predicates/SortDescriptor.h"

#include <QString>
#include <QVarLengthArray>

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace SqlFunctions {

namespace {

// Decimal texts longer than this are read through a QString; shorter ones from a buffer on the stack.
constexpr int kShortDecimalText = 64;

std::string_view bytesOf(sqlite3_value *value)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
    return text ? std::string_view(text, std::size_t(sqlite3_value_bytes(value))) : std::string_view();
}

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
}

int sign(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

QString toQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

Decimal decimalFromText(std::string_view text)
{
    if (text.size() < std::size_t(kShortDecimalText)) {
        char16_t buffer[kShortDecimalText];
        for (std::size_t i = 0; i < text.size(); ++i)
            buffer[i] = char16_t(static_cast<unsigned char>(text[i]));
        return Decimal::fromString(QStringView(buffer, qsizetype(text.size())));
    }
    return Decimal::fromString(toQString(text));
}

// ---- Numbers ---------------------------------------------------------------------------------------

// A decimal text of digits alone, with a minus sign or not, that fits in 64 bits ("12", "-3", most stored
// quantities): read without a Decimal. Anything else (a point, an exponent, spaces, a plus sign, more
// digits) is left to Decimal.
std::optional<qint64> plainInteger(std::string_view text)
{
    constexpr std::size_t kMaxDigits = 18;
    const std::size_t first = !text.empty() && text.front() == '-' ? 1 : 0;
    if (text.size() == first || text.size() - first > kMaxDigits)
        return std::nullopt;
    qint64 value = 0;
    for (std::size_t i = first; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return first ? -value : value;
}

// An integer as the decimal text Decimal writes for it.
void resultInteger(sqlite3_context *context, qint64 value)
{
    char text[24];
    const std::to_chars_result written = std::to_chars(std::begin(text), std::end(text), value);
    sqlite3_result_text(context, text, int(written.ptr - text), SQLITE_TRANSIENT);
}

// A stored number with the kind the in-memory value has: INTEGER columns hold integers (and booleans),
// REAL columns doubles, TEXT columns decimals. A decimal text of digits alone is held as its integer
// (`whole`): the same number, figured and written without a Decimal.
struct Number
{
    enum Kind { Integer, Real, Exact } kind;
    qint64 integer = 0;
    double real = 0;
    Decimal exact;
    bool whole = false;

    // An integer exactly: an INTEGER, or a decimal text of digits alone.
    bool isWhole() const { return kind == Integer || whole; }

    Decimal toDecimal() const
    {
        switch (kind) {
        case Integer:
            return Decimal(integer);
        case Real:
            return Decimal::fromDouble(real);
        case Exact:
            return whole ? Decimal(integer) : exact;
        }
        return exact;
    }
};

std::optional<Number> numberOf(sqlite3_value *value)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        return Number { Number::Integer, sqlite3_value_int64(value), 0, {}, false };
    case SQLITE_FLOAT:
        return Number { Number::Real, 0, sqlite3_value_double(value), {}, false };
    case SQLITE_TEXT: {
        const std::string_view text = bytesOf(value);
        if (const std::optional<qint64> integer = plainInteger(text))
            return Number { Number::Exact, *integer, 0, {}, true };
        return Number { Number::Exact, 0, 0, decimalFromText(text), false };
    }
    default:
        return std::nullopt;
    }
}

// ValueComparison's order of two numbers: a decimal on either side exactly, integers as integers,
// anything else through double.
std::optional<int> compareNumbers(const Number &a, const Number &b)
{
    if (a.isWhole() && b.isWhole())
        return a.integer < b.integer ? -1 : (a.integer > b.integer ? 1 : 0);
    if (a.kind == Number::Exact || b.kind == Number::Exact) {
        const std::strong_ordering order = a.toDecimal() <=> b.toDecimal();
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
    if (a.kind == Number::Integer && b.kind == Number::Integer)
        return a.integer < b.integer ? -1 : (a.integer > b.integer ? 1 : 0);
    const double x = a.kind == Number::Integer ? double(a.integer) : a.real;
    const double y = b.kind == Number::Integer ? double(b.integer) : b.real;
    if (x != x || y != y)
        return std::nullopt;
    return x < y ? -1 : (x > y ? 1 : 0);
}

void numberCompareFunction(sqlite3_context *context, int, sqlite3_value **arguments)
{
    const std::optional<Number> a = numberOf(arguments[0]);
    const std::optional<Number> b = numberOf(arguments[1]);
    const std::optional<int> order = a && b ? compareNumbers(*a, *b) : std::nullopt;
    if (order)
        sqlite3_result_int(context, *order);
    else
        sqlite3_result_null(context);
}

// ambrel_sum: decimals and integers added exactly. The aggregate context SQLite hands out is zeroed and
// only 8-byte aligned, so it holds a pointer to the sum rather than the sum.
// While every value added is an integer and the sum fits, it is kept as an integer.
struct SumState
{
    Decimal *sum;
    qint64 whole;
    bool counted;
};

void sumStep(sqlite3_context *context, int, sqlite3_value **arguments)
{
    const std::optional<Number> number = numberOf(arguments[0]);
    if (!number)
        return;
    auto *state = static_cast<SumState *>(sqlite3_aggregate_context(context, sizeof(SumState)));
    if (!state) {
        sqlite3_result_error_nomem(context);
        return;
    }
    state->counted = true;
    if (qint64 sum = 0; !state->sum && number->isWhole() && !__builtin_add_overflow(state->whole, number->integer, &sum)) {
        state->whole = sum;
        return;
    }
    if (!state->sum)
        state->sum = new Decimal(state->whole);
    *state->sum += number->toDecimal();
}

void sumFinal(sqlite3_context *context)
{
    auto *state = static_cast<SumState *>(sqlite3_aggregate_context(context, 0));
    if (!state || !state->counted) {
        sqlite3_result_null(context);
        return;
    }
    if (!state->sum) {
        resultInteger(context, state->whole);
        return;
    }
    const std::unique_ptr<Decimal> sum(state->sum);
    state->sum = nullptr;
    const QByteArray text = sum->toString().toUtf8();
    sqlite3_result_text(context, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

// ambrel_add, ambrel_sub, ambrel_mul: two numbers added, subtracted or multiplied exactly, as decimal
// text; NULL when either is NULL or not a number. A value a class computes from stored numbers (an item's
// stock left) is figured this way, so SQL compares and orders it as memory does.
// Integers are figured as integers where the result fits (the Operation's integer form answers false
// where it does not), otherwise as Decimals.
template<Decimal (*Operation)(const Decimal &, const Decimal &), bool (*IntegerOperation)(qint64, qint64, qint64 *)>
void arithmeticFunction(sqlite3_context *context, int, sqlite3_value **arguments)
{
    const std::optional<Number> a = numberOf(arguments[0]);
    const std::optional<Number> b = numberOf(arguments[1]);
    if (!a || !b) {
        sqlite3_result_null(context);
        return;
    }
    if (qint64 result = 0; a->isWhole() && b->isWhole() && IntegerOperation(a->integer, b->integer, &result)) {
        resultInteger(context, result);
        return;
    }
    const QByteArray text = Operation(a->toDecimal(), b->toDecimal()).toString().toUtf8();
    sqlite3_result_text(context, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

// ambrel_add of more than two numbers: added from left to right exactly as nested two-argument calls add
// them, in one call, so that a long sum does not nest as deep as SQLite's parser allows.
void addedFunction(sqlite3_context *context, int count, sqlite3_value **arguments)
{
    qint64 whole = 0;
    std::optional<Decimal> exact;
    for (int index = 0; index < count; ++index) {
        const std::optional<Number> number = numberOf(arguments[index]);
        if (!number) {
            sqlite3_result_null(context);
            return;
        }
        if (qint64 sum = 0; !exact && number->isWhole() && !__builtin_add_overflow(whole, number->integer, &sum)) {
            whole = sum;
            continue;
        }
        if (!exact)
            exact = Decimal(whole);
        *exact += number->toDecimal();
    }
    if (!exact) {
        resultInteger(context, whole);
        return;
    }
    const QByteArray text = exact->toString().toUtf8();
    sqlite3_result_text(context, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

Decimal added(const Decimal &a, const Decimal &b)
{
    return a + b;
}

Decimal subtracted(const Decimal &a, const Decimal &b)
{
    return a - b;
}

Decimal multiplied(const Decimal &a, const Decimal &b)
{
    return a * b;
}

bool integerAdded(qint64 a, qint64 b, qint64 *result)
{
    return !__builtin_add_overflow(a, b, result);
}

bool integerSubtracted(qint64 a, qint64 b, qint64 *result)
{
    return !__builtin_sub_overflow(a, b, result);
}

bool integerMultiplied(qint64 a, qint64 b, qint64 *result)
{
    return !__builtin_mul_overflow(a, b, result);
}

// ---- Texts -----------------------------------------------------------------------------------------

// Folds ASCII text into `buffer` for [c] ([d] changes nothing in ASCII).
std::string_view foldedAscii(std::string_view text, int options, QVarLengthArray<char, 256> &buffer)
{
    if (!(options & ValueComparison::CaseInsensitive))
        return text;
    buffer.resize(qsizetype(text.size()));
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        buffer[qsizetype(i)] = c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
    }
    return std::string_view(buffer.data(), text.size());
}

bool relation(TextMatch op, std::string_view text, std::string_view pattern)
{
    switch (op) {
    case TextMatch::Equal:
        return text == pattern;
    case TextMatch::BeginsWith:
        return text.substr(0, pattern.size()) == pattern;
    case TextMatch::EndsWith:
        return text.size() >= pattern.size() && text.substr(text.size() - pattern.size()) == pattern;
    case TextMatch::Contains:
        return text.find(pattern) != std::string_view::npos;
    case TextMatch::In:
        return pattern.find(text) != std::string_view::npos;
    case TextMatch::Like:
        break;
    }
    return false;
}

bool relation(TextMatch op, const QString &text, const QString &pattern)
{
    switch (op) {
    case TextMatch::Equal:
        return text == pattern;
    case TextMatch::BeginsWith:
        return text.startsWith(pattern);
    case TextMatch::EndsWith:
        return text.endsWith(pattern);
    case TextMatch::Contains:
        return text.contains(pattern);
    case TextMatch::In:
        return pattern.contains(text);
    case TextMatch::Like:
        return ValueComparison::matchesWildcard(text, pattern);
    }
    return false;
}

// The pattern of a statement as a QString, converted once per statement rather than once per row.
const QString &patternOf(sqlite3_context *context, sqlite3_value *value, int argument)
{
    if (auto *cached = static_cast<QString *>(sqlite3_get_auxdata(context, argument)))
        return *cached;
    auto *pattern = new QString(toQString(bytesOf(value)));
    sqlite3_set_auxdata(context, argument, pattern, [](void *data) { delete static_cast<QString *>(data); });
    // SQLite may drop the auxiliary data at once when the argument is not a constant.
    if (auto *kept = static_cast<QString *>(sqlite3_get_auxdata(context, argument)))
        return *kept;
    thread_local QString fallback;
    fallback = toQString(bytesOf(value));
    return fallback;
}

void textMatchFunction(sqlite3_context *context, int, sqlite3_value **arguments)
{
    const auto op = TextMatch(sqlite3_value_int(arguments[0]));
    const int options = sqlite3_value_int(arguments[1]);
    if (sqlite3_value_type(arguments[2]) != SQLITE_TEXT || sqlite3_value_type(arguments[3]) != SQLITE_TEXT) {
        sqlite3_result_int(context, 0);
        return;
    }
    const std::string_view text = bytesOf(arguments[2]);
    const std::string_view pattern = bytesOf(arguments[3]);
    bool matched = false;
    if (op != TextMatch::Like && isAscii(text)) {
        QVarLengthArray<char, 256> buffer;
        matched = relation(op, foldedAscii(text, options, buffer), pattern);
    } else {
        matched = relation(op, ValueComparison::folded(toQString(text), options), patternOf(context, arguments[3], 3));
    }
    sqlite3_result_int(context, matched ? 1 : 0);
}

void textCompareFunction(sqlite3_context *context, int, sqlite3_value **arguments)
{
    const int options = sqlite3_value_int(arguments[0]);
    if (sqlite3_value_type(arguments[1]) != SQLITE_TEXT || sqlite3_value_type(arguments[2]) != SQLITE_TEXT) {
        sqlite3_result_null(context);
        return;
    }
    const QString text = ValueComparison::folded(toQString(bytesOf(arguments[1])), options);
    sqlite3_result_int(context, sign(QString::compare(text, patternOf(context, arguments[2], 2))));
}

// ---- Collations ------------------------------------------------------------------------------------

// UTF-8 bytes order strings by code point; QString orders by UTF-16 code unit, where the code points
// U+E000..U+FFFF come after the supplementary ones (written with surrogates U+D800..U+DFFF). The two
// orders differ only where the first differing code points fall on either side of that divide.
int utf16Compare(std::string_view a, std::string_view b)
{
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i < common && a[i] == b[i])
        ++i;
    if (i == common)
        return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
    // Back to the lead byte of the code point that differs (both strings agree up to here).
    std::size_t lead = i;
    while (lead > 0 && (static_cast<unsigned char>(a[lead]) & 0xC0) == 0x80)
        --lead;
    const auto x = static_cast<unsigned char>(a[lead]);
    const auto y = static_cast<unsigned char>(b[lead]);
    const bool xHigh = x == 0xEE || x == 0xEF; // U+E000..U+FFFF
    const bool yHigh = y == 0xEE || y == 0xEF;
    const bool xSupplementary = x >= 0xF0;
    const bool ySupplementary = y >= 0xF0;
    if ((xHigh && ySupplementary) || (xSupplementary && yHigh))
        return xHigh ? 1 : -1;
    return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
}

int utf16Collation(void *, int aSize, const void *a, int bSize, const void *b)
{
    return utf16Compare(std::string_view(static_cast<const char *>(a), std::size_t(aSize)),
                        std::string_view(static_cast<const char *>(b), std::size_t(bSize)));
}

int caselessCollation(void *, int aSize, const void *a, int bSize, const void *b)
{
    const std::string_view x(static_cast<const char *>(a), std::size_t(aSize));
    const std::string_view y(static_cast<const char *>(b), std::size_t(bSize));
    if (isAscii(x) && isAscii(y)) {
        QVarLengthArray<char, 256> xBuffer;
        QVarLengthArray<char, 256> yBuffer;
        return utf16Compare(foldedAscii(x, ValueComparison::CaseInsensitive, xBuffer),
                            foldedAscii(y, ValueComparison::CaseInsensitive, yBuffer));
    }
    return SortDescriptor::compareStrings(toQString(x), toQString(y), SortDescriptor::Comparison::CaseInsensitive);
}

int naturalCollation(void *, int aSize, const void *a, int bSize, const void *b)
{
    const std::string_view x(static_cast<const char *>(a), std::size_t(aSize));
    const std::string_view y(static_cast<const char *>(b), std::size_t(bSize));
    if (isAscii(x) && isAscii(y)) {
        QVarLengthArray<char, 256> xBuffer;
        QVarLengthArray<char, 256> yBuffer;
        return NaturalOrder::compareFolded(foldedAscii(x, ValueComparison::CaseInsensitive, xBuffer),
                                           foldedAscii(y, ValueComparison::CaseInsensitive, yBuffer));
    }
    return SortDescriptor::compareStrings(toQString(x), toQString(y), SortDescriptor::Comparison::Natural);
}

int decimalCollation(void *, int aSize, const void *a, int bSize, const void *b)
{
    return compareDecimalTexts(std::string_view(static_cast<const char *>(a), std::size_t(aSize)),
                               std::string_view(static_cast<const char *>(b), std::size_t(bSize)));
}

// A decimal as Decimal::toString writes it ("-1234.5"): the digits before and after the point without
// leading and trailing zeros; zero is never negative.
struct PlainDecimal
{
    bool negative = false;
    std::string_view whole;
    std::string_view fraction;
};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Only texts Decimal reads exactly (no more digits than it holds) qualify, so that comparing their digits
// orders them as comparing the Decimals does.
std::optional<PlainDecimal> plainDecimal(std::string_view text)
{
    PlainDecimal plain;
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        plain.negative = true;
        ++i;
    }
    const std::size_t wholeStart = i;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    plain.whole = text.substr(wholeStart, i - wholeStart);
    if (plain.whole.empty())
        return std::nullopt;
    if (i < text.size() && text[i] == '.') {
        const std::size_t fractionStart = ++i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        plain.fraction = text.substr(fractionStart, i - fractionStart);
        if (plain.fraction.empty())
            return std::nullopt;
    }
    if (i != text.size() || plain.whole.size() + plain.fraction.size() > std::size_t(Decimal::kMaxDigits))
        return std::nullopt;
    while (!plain.whole.empty() && plain.whole.front() == '0')
        plain.whole.remove_prefix(1);
    while (!plain.fraction.empty() && plain.fraction.back() == '0')
        plain.fraction.remove_suffix(1);
    if (plain.whole.empty() && plain.fraction.empty())
        plain.negative = false;
    return plain;
}

} // namespace

int compareDecimalTexts(std::string_view a, std::string_view b)
{
    if (a == b)
        return 0;
    // Sorting a long list compares each stored amount many times: plain texts are compared digit by digit,
    // without reading them into Decimals.
    const std::optional<PlainDecimal> x = plainDecimal(a);
    const std::optional<PlainDecimal> y = x ? plainDecimal(b) : std::nullopt;
    if (x && y) {
        if (x->negative != y->negative)
            return x->negative ? -1 : 1;
        int magnitude = x->whole.size() == y->whole.size() ? sign(x->whole.compare(y->whole))
                                                            : (x->whole.size() < y->whole.size() ? -1 : 1);
        if (magnitude == 0)
            magnitude = sign(x->fraction.compare(y->fraction));
        return x->negative ? -magnitude : magnitude;
    }
    const std::strong_ordering order = decimalFromText(a) <=> decimalFromText(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

bool registerAll(sqlite3 *db)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    bool ok = sqlite3_create_function_v2(db, "ambrel_numcmp", 2, flags, nullptr, numberCompareFunction, nullptr,
                                         nullptr, nullptr)
        == SQLITE_OK;
    ok = ok
        && sqlite3_create_function_v2(db, "ambrel_textcmp", 3, flags, nullptr, textCompareFunction, nullptr, nullptr,
                                      nullptr)
            == SQLITE_OK;
    ok = ok
        && sqlite3_create_function_v2(db, "ambrel_textmatch", 4, flags, nullptr, textMatchFunction, nullptr, nullptr,
                                      nullptr)
            == SQLITE_OK;
    ok = ok
        && sqlite3_create_function_v2(db, "ambrel_sum", 1, flags, nullptr, nullptr, sumStep, sumFinal, nullptr)
            == SQLITE_OK;
    for (const auto &[name, function] : { std::pair { "ambrel_add", &arithmeticFunction<added, integerAdded> },
                                          std::pair { "ambrel_sub", &arithmeticFunction<subtracted, integerSubtracted> },
                                          std::pair { "ambrel_mul", &arithmeticFunction<multiplied, integerMultiplied> } }) {
        ok = ok && sqlite3_create_function_v2(db, name, 2, flags, nullptr, function, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ok = ok && sqlite3_create_function_v2(db, "ambrel_add", -1, flags, nullptr, addedFunction, nullptr, nullptr, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_create_collation_v2(db, kUtf16Collation, SQLITE_UTF8, nullptr, utf16Collation, nullptr) == SQLITE_OK;
    ok = ok
        && sqlite3_create_collation_v2(db, kCaselessCollation, SQLITE_UTF8, nullptr, caselessCollation, nullptr)
            == SQLITE_OK;
    ok = ok
        && sqlite3_create_collation_v2(db, kNaturalCollation, SQLITE_UTF8, nullptr, naturalCollation, nullptr)
            == SQLITE_OK;
    ok = ok
        && sqlite3_create_collation_v2(db, kDecimalCollation, SQLITE_UTF8, nullptr, decimalCollation, nullptr)
            == SQLITE_OK;
    return ok;
}

} // namespace SqlFunctions
