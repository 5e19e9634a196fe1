#include "Platform/Foundation/Decimal.h"

#include "Platform/Foundation/WideUnsigned.h"

#include <QHashFunctions>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

using u128 = unsigned __int128;
using i128 = __int128;

// Exponents outside this range overflow to NaN (too large) or are rounded away (too small).
constexpr int kMaxExponent = 127;
constexpr int kMinExponent = -128;
// Guard digits kept below the 38th when an operand is far smaller than the other, so that rounding
// sees the true first dropped digit.
constexpr int kGuardDigits = 39;

constexpr u128 powerOf10(int power)
{
    u128 result = 1;
    for (int i = 0; i < power; ++i)
        result *= 10;
    return result;
}

constexpr u128 kMantissaLimit = powerOf10(Decimal::kMaxDigits); // 10^38

const u128 kPowersOf10[] = {
    powerOf10(0),  powerOf10(1),  powerOf10(2),  powerOf10(3),  powerOf10(4),  powerOf10(5),  powerOf10(6),
    powerOf10(7),  powerOf10(8),  powerOf10(9),  powerOf10(10), powerOf10(11), powerOf10(12), powerOf10(13),
    powerOf10(14), powerOf10(15), powerOf10(16), powerOf10(17), powerOf10(18), powerOf10(19), powerOf10(20),
    powerOf10(21), powerOf10(22), powerOf10(23), powerOf10(24), powerOf10(25), powerOf10(26), powerOf10(27),
    powerOf10(28), powerOf10(29), powerOf10(30), powerOf10(31), powerOf10(32), powerOf10(33), powerOf10(34),
    powerOf10(35), powerOf10(36), powerOf10(37), powerOf10(38),
};

u128 magnitudeOf(i128 value)
{
    return value < 0 ? u128(0) - u128(value) : u128(value);
}

int digitCount(u128 value)
{
    int digits = 0;
    while (digits <= Decimal::kMaxDigits && value >= kPowersOf10[digits])
        ++digits;
    return digits;
}

// Whether the magnitude of the next unit should be taken, given what was dropped below it.
enum class Dropped { Nothing, BelowHalf, Half, AboveHalf };

bool roundsAway(Dropped dropped, bool negative, bool quotientOdd, Decimal::RoundingMode mode)
{
    if (dropped == Dropped::Nothing)
        return false;
    switch (mode) {
    case Decimal::RoundingMode::Plain:
        return dropped != Dropped::BelowHalf;
    case Decimal::RoundingMode::Bankers:
        return dropped == Dropped::AboveHalf || (dropped == Dropped::Half && quotientOdd);
    case Decimal::RoundingMode::Down:
        return negative;
    case Decimal::RoundingMode::Up:
        return !negative;
    }
    return false;
}

// Divides `magnitude` by 10^drop and classifies the dropped part; `sticky` says the exact value had
// more non-zero digits below `magnitude`.
Dropped dropDigits(WideUnsigned &magnitude, int drop, bool sticky)
{
    if (drop <= 0)
        return sticky ? Dropped::BelowHalf : Dropped::Nothing;
    if (drop > 78) { // every digit goes, and they are worth less than half a unit
        const bool any = sticky || !magnitude.isZero();
        magnitude = WideUnsigned();
        return any ? Dropped::BelowHalf : Dropped::Nothing;
    }
    sticky |= magnitude.divideByPowerOf10(drop - 1);
    const uint64_t guard = magnitude.divideBy(10);
    if (guard > 5 || (guard == 5 && sticky))
        return Dropped::AboveHalf;
    if (guard == 5)
        return Dropped::Half;
    return (guard != 0 || sticky) ? Dropped::BelowHalf : Dropped::Nothing;
}

} // namespace

// The single place where exact intermediate results become a Decimal: rounds to 38 digits (and to the
// smallest exponent), and turns an exponent overflow into NaN.
static Decimal makeDecimal(bool negative, WideUnsigned magnitude, long long exponent, bool sticky,
                           Decimal::RoundingMode mode)
{
    int drop = std::max(0, magnitude.digitCount() - Decimal::kMaxDigits);
    if (exponent + drop < kMinExponent)
        drop = static_cast<int>(std::min<long long>(kMinExponent - exponent, 200));
    const Dropped dropped = dropDigits(magnitude, drop, sticky);
    exponent += drop;
    u128 mantissa = magnitude.low128();
    if (roundsAway(dropped, negative, (mantissa & 1) != 0, mode))
        ++mantissa;
    if (mantissa == kMantissaLimit) {
        mantissa /= 10;
        ++exponent;
    }
    if (mantissa == 0)
        return Decimal();
    while (exponent > kMaxExponent && mantissa * 10 < kMantissaLimit) {
        mantissa *= 10;
        --exponent;
    }
    if (exponent > kMaxExponent)
        return Decimal::notANumber();
    return Decimal(negative ? -i128(mantissa) : i128(mantissa), static_cast<int>(exponent));
}

Decimal::Decimal(int value)
    : m_mantissa(value)
{
}

Decimal::Decimal(qint64 value)
    : m_mantissa(value)
{
}

Decimal::Decimal(__int128 mantissa, int exponent)
    : m_mantissa(mantissa)
    , m_exponent(exponent)
{
    const u128 magnitude = magnitudeOf(mantissa);
    if (magnitude == 0) {
        m_exponent = 0;
    } else if (magnitude >= kMantissaLimit || exponent > kMaxExponent || exponent < kMinExponent) {
        *this = makeDecimal(mantissa < 0, WideUnsigned(magnitude), exponent, false, RoundingMode::Plain);
    }
}

Decimal Decimal::notANumber()
{
    Decimal result;
    result.m_nan = true;
    return result;
}

Decimal Decimal::fromString(QStringView text, bool *ok)
{
    if (ok)
        *ok = false;
    text = text.trimmed();
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    // The digits gather in 64 bits and join the wide magnitude 18 at a time: a wide multiplication per
    // digit was most of reading an amount, and an import reads millions.
    WideUnsigned magnitude;
    quint64 gathered = 0;
    int gatheredCount = 0;
    const auto join = [&] {
        magnitude.multiplyByPowerOf10(gatheredCount);
        magnitude.add(WideUnsigned(u128(gathered)));
        gathered = 0;
        gatheredCount = 0;
    };
    int significant = 0;   // digits held in `magnitude` and `gathered`
    long long exponent = 0;
    bool sticky = false;   // a non-zero digit beyond what `magnitude` holds
    bool anyDigit = false;
    bool afterPoint = false;
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'.' && !afterPoint) {
            afterPoint = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            break;
        anyDigit = true;
        const int digit = c.unicode() - u'0';
        if (significant < kMaxDigits + kGuardDigits) {
            if (significant > 0 || digit != 0) {
                gathered = gathered * 10 + quint64(digit);
                if (++gatheredCount == 18)
                    join();
                ++significant;
            }
            if (afterPoint)
                --exponent;
        } else {
            sticky |= digit != 0;
            if (!afterPoint)
                ++exponent;
        }
    }
    join();
    if (!anyDigit)
        return notANumber();
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == u'-' || text[i] == u'+')) {
            negativeExponent = text[i] == u'-';
            ++i;
        }
        if (i == n)
            return notANumber();
        long long value = 0;
        for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i)
            value = std::min<long long>(value * 10 + (text[i].unicode() - u'0'), 1'000'000'000);
        exponent += negativeExponent ? -value : value;
    }
    if (i != n)
        return notANumber();
    const Decimal result = makeDecimal(negative, magnitude, exponent, sticky, RoundingMode::Plain);
    if (ok)
        *ok = !result.isNaN();
    return result;
}

Decimal Decimal::fromDouble(double value)
{
    if (!std::isfinite(value))
        return notANumber();
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc())
        return notANumber();
    return fromString(QString::fromLatin1(buffer, end - buffer));
}

int Decimal::scale() const
{
    if (m_nan || m_mantissa == 0)
        return 0;
    i128 mantissa = m_mantissa;
    int exponent = m_exponent;
    while (mantissa % 10 == 0) {
        mantissa /= 10;
        ++exponent;
    }
    return std::max(0, -exponent);
}

// The decimal digits of `magnitude`, written backwards from `end`; returns where they begin. Divides in
// 64 bits once the value fits there: a 128-bit division is a library call.
static char *digitsBefore(char *end, u128 magnitude)
{
    char *begin = end;
    while (magnitude > std::numeric_limits<quint64>::max()) {
        *--begin = char('0' + int(magnitude % 10));
        magnitude /= 10;
    }
    quint64 small = quint64(magnitude);
    do {
        *--begin = char('0' + int(small % 10));
        small /= 10;
    } while (small != 0);
    return begin;
}

static QString digitsOf(u128 magnitude)
{
    char buffer[48];
    char *end = buffer + sizeof buffer;
    const char *begin = digitsBefore(end, magnitude);
    return QString::fromLatin1(begin, end - begin);
}

// Plain notation of `mantissa` × 10^`exponent`, keeping every digit of the mantissa. Built right to left
// in one buffer: amounts are written for every value a file or a list shows.
static QString plainText(i128 mantissa, int exponent)
{
    // At most 39 digits, 127 zeros after them or 128 digits after the point, a "0.", and the sign.
    char buffer[48 + 2 * 128];
    char *const end = buffer + sizeof buffer;
    char *begin = end;
    if (exponent > 0 && mantissa != 0) {
        begin -= exponent;
        std::fill(begin, end, '0');
    }
    char *const digitsEnd = begin;
    begin = digitsBefore(digitsEnd, magnitudeOf(mantissa));
    if (exponent < 0) {
        const std::ptrdiff_t fraction = -exponent;
        // Zeros so that a digit stands before the point.
        while (digitsEnd - begin <= fraction)
            *--begin = '0';
        std::move(begin, digitsEnd - fraction, begin - 1);
        --begin;
        *(digitsEnd - fraction - 1) = '.';
    }
    if (mantissa < 0)
        *--begin = '-';
    return QString::fromLatin1(begin, end - begin);
}

QString Decimal::toString() const
{
    if (m_nan)
        return QStringLiteral("NaN");
    i128 mantissa = m_mantissa;
    int exponent = m_exponent;
    // Most mantissas fit in 64 bits, where dividing is no library call.
    while (mantissa != 0 && exponent < 0) {
        const bool small = mantissa >= std::numeric_limits<qint64>::min() && mantissa <= std::numeric_limits<qint64>::max();
        if (small ? qint64(mantissa) % 10 != 0 : mantissa % 10 != 0)
            break;
        mantissa = small ? i128(qint64(mantissa) / 10) : mantissa / 10;
        ++exponent;
    }
    return plainText(mantissa, exponent);
}

QString Decimal::toString(int fractionDigits) const
{
    fractionDigits = std::max(0, fractionDigits);
    const Decimal value = rounded(fractionDigits);
    if (value.isNaN())
        return QStringLiteral("NaN");
    // The rounding left at most `fractionDigits` digits after the point; pad the rest with zeros.
    QString text = plainText(value.m_mantissa, value.m_exponent);
    const int present = std::max(0, -value.m_exponent);
    if (fractionDigits > present) {
        if (present == 0)
            text += u'.';
        text += QString(fractionDigits - present, u'0');
    }
    return text;
}

double Decimal::toDouble() const
{
    if (m_nan)
        return std::numeric_limits<double>::quiet_NaN();
    const std::string text = (digitsOf(magnitudeOf(m_mantissa)) + u'e' + QString::number(m_exponent)).toStdString();
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return m_mantissa < 0 ? -value : value;
}

qint64 Decimal::toInt64() const
{
    if (m_nan || m_mantissa == 0)
        return 0;
    i128 value = m_mantissa;
    if (m_exponent < 0)
        value = -m_exponent > kMaxDigits ? 0 : value / i128(kPowersOf10[-m_exponent]);
    constexpr i128 kMax = std::numeric_limits<qint64>::max();
    constexpr i128 kMin = std::numeric_limits<qint64>::min();
    for (int i = 0; i < m_exponent && value != 0; ++i) {
        if (value > kMax || value < kMin)
            break;
        value *= 10;
    }
    return static_cast<qint64>(std::clamp(value, kMin, kMax));
}

Decimal Decimal::operator-() const
{
    if (m_nan)
        return *this;
    Decimal result = *this;
    result.m_mantissa = -m_mantissa;
    return result;
}

Decimal Decimal::abs() const
{
    return isNegative() ? -*this : *this;
}

Decimal Decimal::operator+(const Decimal &other) const
{
    if (m_nan || other.m_nan)
        return notANumber();
    if (other.m_mantissa == 0)
        return *this;
    if (m_mantissa == 0)
        return other;
    // Fast path: same exponent, and the sum still fits.
    if (m_exponent == other.m_exponent) {
        i128 sum;
        if (!__builtin_add_overflow(m_mantissa, other.m_mantissa, &sum) && magnitudeOf(sum) < kMantissaLimit) {
            Decimal result;
            result.m_mantissa = sum;
            result.m_exponent = sum == 0 ? 0 : m_exponent;
            return result;
        }
    }
    // Align on the smaller exponent; an operand far below the other keeps only guard digits and a sticky bit.
    const Decimal &high = m_exponent >= other.m_exponent ? *this : other;
    const Decimal &low = m_exponent >= other.m_exponent ? other : *this;
    const int difference = high.m_exponent - low.m_exponent;
    const int shift = std::min(difference, kGuardDigits);
    WideUnsigned highMagnitude(magnitudeOf(high.m_mantissa));
    highMagnitude.multiplyByPowerOf10(shift);
    WideUnsigned lowMagnitude(magnitudeOf(low.m_mantissa));
    const bool sticky = lowMagnitude.divideByPowerOf10(std::min(difference - shift, 80));
    const long long exponent = static_cast<long long>(high.m_exponent) - shift;

    const bool highNegative = high.m_mantissa < 0;
    const bool lowNegative = low.m_mantissa < 0;
    if (highNegative == lowNegative) {
        highMagnitude.add(lowMagnitude);
        return makeDecimal(highNegative, highMagnitude, exponent, sticky, RoundingMode::Plain);
    }
    // Opposite signs: subtract the smaller magnitude. With a sticky remainder the low operand is the
    // smaller one (it was shifted out), and its dropped fraction borrows one unit.
    if (highMagnitude.compare(lowMagnitude) >= 0) {
        highMagnitude.subtract(lowMagnitude);
        if (sticky)
            highMagnitude.subtract(WideUnsigned(u128(1)));
        return makeDecimal(highNegative, highMagnitude, exponent, sticky, RoundingMode::Plain);
    }
    lowMagnitude.subtract(highMagnitude);
    return makeDecimal(lowNegative, lowMagnitude, exponent, false, RoundingMode::Plain);
}

Decimal Decimal::operator-(const Decimal &other) const
{
    return *this + (-other);
}

Decimal Decimal::operator*(const Decimal &other) const
{
    if (m_nan || other.m_nan)
        return notANumber();
    const long long exponent = static_cast<long long>(m_exponent) + other.m_exponent;
    i128 product;
    if (!__builtin_mul_overflow(m_mantissa, other.m_mantissa, &product) && magnitudeOf(product) < kMantissaLimit
        && exponent >= kMinExponent && exponent <= kMaxExponent) {
        Decimal result;
        result.m_mantissa = product;
        result.m_exponent = product == 0 ? 0 : static_cast<int>(exponent);
        return result;
    }
    const bool negative = (m_mantissa < 0) != (other.m_mantissa < 0);
    return makeDecimal(negative, WideUnsigned::product(magnitudeOf(m_mantissa), magnitudeOf(other.m_mantissa)),
                       exponent, false, RoundingMode::Plain);
}

Decimal Decimal::operator/(const Decimal &other) const
{
    if (m_nan || other.m_nan || other.m_mantissa == 0)
        return notANumber();
    if (m_mantissa == 0)
        return Decimal();
    const u128 dividend = magnitudeOf(m_mantissa);
    const u128 divisor = magnitudeOf(other.m_mantissa);
    // Scale the dividend so that the quotient has at least 39 digits: one to round with.
    const int scaleUp = std::max(0, kMaxDigits + 1 + digitCount(divisor) - digitCount(dividend));
    WideUnsigned quotient(dividend);
    quotient.multiplyByPowerOf10(scaleUp);
    const u128 remainder = quotient.divideBy128(divisor);
    const long long exponent = static_cast<long long>(m_exponent) - other.m_exponent - scaleUp;
    const bool negative = (m_mantissa < 0) != (other.m_mantissa < 0);
    return makeDecimal(negative, quotient, exponent, remainder != 0, RoundingMode::Plain);
}

Decimal Decimal::multipliedByPowerOf10(int power) const
{
    if (m_nan || m_mantissa == 0)
        return *this;
    return makeDecimal(m_mantissa < 0, WideUnsigned(magnitudeOf(m_mantissa)),
                       static_cast<long long>(m_exponent) + power, false, RoundingMode::Plain);
}

Decimal Decimal::rounded(int scale, RoundingMode mode) const
{
    if (m_nan || m_mantissa == 0 || m_exponent >= -scale)
        return *this;
    const long long drop = -static_cast<long long>(scale) - m_exponent;
    const bool negative = m_mantissa < 0;
    // Fast path for the common case of a small mantissa (line totals, prices).
    if (drop <= 18 && -static_cast<long long>(scale) <= kMaxExponent
        && magnitudeOf(m_mantissa) <= u128(std::numeric_limits<uint64_t>::max())) {
        const auto magnitude = static_cast<uint64_t>(magnitudeOf(m_mantissa));
        const auto divisor = static_cast<uint64_t>(kPowersOf10[drop]);
        uint64_t quotient = magnitude / divisor;
        const uint64_t remainder = magnitude % divisor;
        const uint64_t half = divisor / 2;
        const Dropped dropped = remainder == 0 ? Dropped::Nothing
            : remainder < half                 ? Dropped::BelowHalf
            : remainder == half                ? Dropped::Half
                                               : Dropped::AboveHalf;
        if (roundsAway(dropped, negative, (quotient & 1) != 0, mode))
            ++quotient;
        Decimal result;
        result.m_mantissa = negative ? -i128(quotient) : i128(quotient);
        result.m_exponent = quotient == 0 ? 0 : -scale;
        return result;
    }
    WideUnsigned magnitude(magnitudeOf(m_mantissa));
    const Dropped dropped = dropDigits(magnitude, static_cast<int>(std::min<long long>(drop, 200)), false);
    u128 quotient = magnitude.low128();
    if (roundsAway(dropped, negative, (quotient & 1) != 0, mode))
        ++quotient;
    return makeDecimal(negative, WideUnsigned(quotient), -static_cast<long long>(scale), false, mode);
}

Decimal Decimal::roundedToUnit(const Decimal &unit, RoundingMode mode) const
{
    if (m_nan || unit.m_nan || unit.m_mantissa <= 0 || m_mantissa == 0)
        return *this;
    // Exact when both align on a common exponent within 256 bits; otherwise the unit is so far from the
    // value that an integer count of units is found through division.
    const int exponent = std::min(m_exponent, unit.m_exponent);
    const int valueShift = m_exponent - exponent;
    const int unitShift = unit.m_exponent - exponent;
    if (valueShift <= kMaxDigits && unitShift <= kMaxDigits) {
        WideUnsigned value(magnitudeOf(m_mantissa));
        value.multiplyByPowerOf10(valueShift);
        WideUnsigned step(magnitudeOf(unit.m_mantissa));
        step.multiplyByPowerOf10(unitShift);
        if (step.fitsIn128()) {
            const u128 divisor = step.low128();
            WideUnsigned count = value;
            const u128 remainder = count.divideBy128(divisor);
            const bool negative = m_mantissa < 0;
            const u128 rest = divisor - remainder;
            const Dropped dropped = remainder == 0 ? Dropped::Nothing
                : remainder < rest                 ? Dropped::BelowHalf
                : remainder == rest                ? Dropped::Half
                                                   : Dropped::AboveHalf;
            if (count.fitsIn128()) {
                u128 units = count.low128();
                if (roundsAway(dropped, negative, (units & 1) != 0, mode))
                    ++units;
                if (units < kMantissaLimit) {
                    const Decimal signedUnits(negative ? -i128(units) : i128(units), 0);
                    return signedUnits * unit;
                }
            }
            return *this; // 10^38 units or more: the unit lies below the value's 38 digits
        }
    }
    const Decimal units = *this / unit;
    if (units.isNaN() || units.abs() >= Decimal(i128(kMantissaLimit), 0))
        return *this;
    return units.rounded(0, mode) * unit;
}

std::strong_ordering Decimal::operator<=>(const Decimal &other) const
{
    if (m_nan || other.m_nan)
        return other.m_nan <=> m_nan; // NaN first
    const int leftSign = sign();
    const int rightSign = other.sign();
    if (leftSign != rightSign || leftSign == 0)
        return leftSign <=> rightSign;
    const u128 left = magnitudeOf(m_mantissa);
    const u128 right = magnitudeOf(other.m_mantissa);
    // Compare the position of the leading digit first; equal positions leave an exponent difference
    // below 38, so aligning fits.
    const int leftTop = digitCount(left) + m_exponent;
    const int rightTop = digitCount(right) + other.m_exponent;
    std::strong_ordering magnitudeOrder = leftTop <=> rightTop;
    if (magnitudeOrder == 0) {
        if (m_exponent >= other.m_exponent)
            magnitudeOrder = left * kPowersOf10[m_exponent - other.m_exponent] <=> right;
        else
            magnitudeOrder = left <=> right * kPowersOf10[other.m_exponent - m_exponent];
    }
    return leftSign > 0 ? magnitudeOrder : 0 <=> magnitudeOrder;
}

size_t qHash(const Decimal &value, size_t seed)
{
    if (value.isNaN())
        return qHash(quint64(0x7ff8000000000000ULL), seed);
    __int128 mantissa = value.mantissa();
    int exponent = value.exponent();
    while (mantissa != 0 && mantissa % 10 == 0) {
        mantissa /= 10;
        ++exponent;
    }
    const auto bits = static_cast<unsigned __int128>(mantissa);
    return qHashMulti(seed, quint64(bits), quint64(bits >> 64), exponent);
}
