/*
 * Compares QVariant values the way key-value code sees them. Each value falls into one category
 * (nil, number, string, date, binary, other), and values of different categories are never equal.
 * isEqual also walks into lists and maps and compares objects by identity. compare gives a
 * three-way result only within an ordered category, and none for nil, other, mismatched categories
 * or a NaN. order builds a total order from that by ranking categories first and putting NaNs
 * before other numbers, while folded and matchesWildcard serve the string options and patterns.
 */
#include "Platform/KeyValue/ValueComparison.h"

#include "Platform/KeyValue/KeyValueCoding.h"

#include <QByteArray>
#include <QDateTime>

#include <cmath>

namespace ValueComparison {

namespace {

// The enumerator order is the cross-category rank used by order(): nil sorts before numbers,
// numbers before strings, and so on, with Other last.
enum class Category { Nil, Number, String, Date, Binary, Other };

Category categoryOf(const QVariant &value)
{
    if (isNil(value))
        return Category::Nil;
    // Numbers are recognised before the type switch, so booleans and Decimals, which
    // KeyValue::isNumber counts, rank with integers and reals.
    if (KeyValue::isNumber(value))
        return Category::Number;
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return Category::String;
    case QMetaType::QDateTime:
        return Category::Date;
    case QMetaType::QByteArray:
        return Category::Binary;
    default:
        return Category::Other;
    }
}

template<typename T>
int threeWay(const T &a, const T &b)
{
    // Needs only operator<; threeWay(2, 5) gives -1 and equal values give 0.
    return a < b ? -1 : (b < a ? 1 : 0);
}

int sign(std::strong_ordering ordering)
{
    return ordering < 0 ? -1 : (ordering > 0 ? 1 : 0);
}

bool isIntegral(const QVariant &value)
{
    // Anything neither real nor Decimal counts here, booleans included; it is only reached for
    // values already in the Number category.
    return !isReal(value) && !isDecimal(value);
}

// Numbers of any kind: a Decimal on either side compares exactly, a real on either side through double,
// integers as integers. A real NaN cannot be ordered.
std::optional<int> compareNumbers(const QVariant &a, const QVariant &b)
{
    if (isDecimal(a) || isDecimal(b)) {
        // A real NaN is rejected before any conversion, so it stays unordered just as in the
        // double branch below.
        if ((isReal(a) && std::isnan(a.toDouble())) || (isReal(b) && std::isnan(b.toDouble())))
            return std::nullopt;
        return sign(toDecimal(a) <=> toDecimal(b));
    }
    if (isIntegral(a) && isIntegral(b)) {
        // A ULongLong on either side goes through Decimal because its value may not fit qint64, so
        // 18446744073709551615 still orders above -1.
        if (a.metaType().id() == QMetaType::ULongLong || b.metaType().id() == QMetaType::ULongLong)
            return threeWay(toDecimal(a), toDecimal(b));
        return threeWay(a.toLongLong(), b.toLongLong());
    }
    const double x = a.toDouble();
    const double y = b.toDouble();
    if (std::isnan(x) || std::isnan(y))
        return std::nullopt;
    return threeWay(x, y);
}

} // namespace

bool isNil(const QVariant &value)
{
    return value.isNull();
}

bool isString(const QVariant &value)
{
    return value.metaType().id() == QMetaType::QString;
}

bool isDecimal(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<Decimal>();
}

bool isReal(const QVariant &value)
{
    const int id = value.metaType().id();
    return id == QMetaType::Double || id == QMetaType::Float;
}

Decimal toDecimal(const QVariant &number)
{
    if (isDecimal(number))
        return number.value<Decimal>();
    if (isReal(number))
        return Decimal::fromDouble(number.toDouble());
    if (number.metaType().id() == QMetaType::ULongLong) {
        const quint64 value = number.toULongLong();
        // Widened through __int128 so values above the qint64 maximum keep their full magnitude.
        return Decimal(static_cast<__int128>(value), 0);
    }
    return Decimal(number.toLongLong());
}

QString folded(const QString &text, int options)
{
    // Qt's null string does not begin or end with "", but a stored text knows no null (it reads back
    // empty): comparing the empty text keeps memory and the store in agreement.
    if (text.isNull())
        return QStringLiteral("");
    QString result = text;
    if (options & DiacriticInsensitive) {
        // NFD splits accented letters into a base letter plus non-spacing marks, which are dropped
        // before NFC recomposes; "é" becomes "e".
        result = result.normalized(QString::NormalizationForm_D);
        result.removeIf([](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
        result = result.normalized(QString::NormalizationForm_C);
    }
    if (options & CaseInsensitive)
        result = result.toCaseFolded();
    return result;
}

bool isEqual(const QVariant &a, const QVariant &b, int options)
{
    const Category category = categoryOf(a);
    if (category != categoryOf(b))
        return false;
    switch (category) {
    case Category::Nil:
        return true;
    case Category::Number: {
        const std::optional<int> order = compareNumbers(a, b);
        return order && *order == 0;
    }
    case Category::String: {
        const QString x = a.toString();
        const QString y = b.toString();
        if (options == NoOptions)
            return x == y;
        return folded(x, options) == folded(y, options);
    }
    case Category::Date:
        return a.toDateTime() == b.toDateTime();
    case Category::Binary:
        return a.toByteArray() == b.toByteArray();
    case Category::Other:
        break;
    }
    // Other-category values must share a meta type. Objects compare by pointer identity, lists
    // element by element with the same options, and maps by matching keys and values. Anything
    // else falls back to QVariant's own ==.
    const QMetaType type = a.metaType();
    if (type != b.metaType())
        return false;
    if (type == QMetaType::fromType<KeyValueCoding *>())
        return KeyValue::object(a) == KeyValue::object(b);
    if (type == QMetaType::fromType<QVariantList>()) {
        const QVariantList x = a.toList();
        const QVariantList y = b.toList();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i) {
            if (!isEqual(x.at(i), y.at(i), options))
                return false;
        }
        return true;
    }
    if (type == QMetaType::fromType<QVariantMap>()) {
        const QVariantMap x = a.toMap();
        const QVariantMap y = b.toMap();
        if (x.size() != y.size())
            return false;
        for (auto it = x.cbegin(); it != x.cend(); ++it) {
            const auto other = y.constFind(it.key());
            if (other == y.cend() || !isEqual(it.value(), other.value(), options))
                return false;
        }
        return true;
    }
    return a == b;
}

std::optional<int> compare(const QVariant &a, const QVariant &b, int options)
{
    const Category category = categoryOf(a);
    if (category != categoryOf(b))
        return std::nullopt;
    switch (category) {
    case Category::Number:
        return compareNumbers(a, b);
    case Category::String: {
        // QString::compare may return any negative or positive int; comparing it with 0 normalises
        // the result to -1, 0 or 1.
        if (options == NoOptions)
            return threeWay(QString::compare(a.toString(), b.toString()), 0);
        return threeWay(QString::compare(folded(a.toString(), options), folded(b.toString(), options)), 0);
    }
    case Category::Date:
        return threeWay(a.toDateTime(), b.toDateTime());
    case Category::Binary:
        return threeWay(a.toByteArray(), b.toByteArray());
    case Category::Nil:
    case Category::Other:
        break;
    }
    return std::nullopt;
}

int order(const QVariant &a, const QVariant &b, int options)
{
    const Category x = categoryOf(a);
    const Category y = categoryOf(b);
    if (x != y)
        return threeWay(int(x), int(y));
    if (const std::optional<int> result = compare(a, b, options))
        return *result;
    if (x == Category::Number) {
        // Only a NaN gets here: NaNs first among numbers, equal to each other.
        const bool aNaN = isReal(a) && std::isnan(a.toDouble());
        const bool bNaN = isReal(b) && std::isnan(b.toDouble());
        // NaN against 3.0 gives threeWay(0, 1) = -1, and two NaNs give 0.
        return threeWay(int(!aNaN), int(!bNaN));
    }
    // Two nils, or two values of the Other category, order as equal.
    return 0;
}

bool matchesWildcard(QStringView text, QStringView pattern)
{
    // Greedy matching with one back-tracking point: the last `*` seen. O(text × pattern) at worst.
    qsizetype t = 0;
    qsizetype p = 0;
    qsizetype starPattern = -1;
    qsizetype starText = 0;
    while (t < text.size()) {
        if (p < pattern.size()) {
            const QChar c = pattern[p];
            // A `*` records where to resume: the pattern position just past it and the text
            // position it begins to cover.
            if (c == QLatin1Char('*')) {
                starPattern = ++p;
                starText = t;
                continue;
            }
            if (c == QLatin1Char('?')) {
                ++p;
                ++t;
                continue;
            }
            // A backslash makes the next pattern character literal. A trailing backslash has
            // nothing after it, so it takes the plain branch and matches a literal backslash.
            if (c == QLatin1Char('\\') && p + 1 < pattern.size()) {
                if (pattern[p + 1] == text[t]) {
                    p += 2;
                    ++t;
                    continue;
                }
            } else if (c == text[t]) {
                ++p;
                ++t;
                continue;
            }
        }
        // On a mismatch the last `*` absorbs one more text character and matching restarts after
        // it. For "a*c" against "abc", 'c' fails on 'b', then the star takes 'b' and 'c' matches.
        if (starPattern < 0)
            return false;
        p = starPattern;
        t = ++starText;
    }
    // Trailing stars match empty text, so "ab*" matches "ab".
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

} // namespace ValueComparison
