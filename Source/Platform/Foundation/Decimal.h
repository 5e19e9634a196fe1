// An exact base-10 number: up to 38 significant digits, a signed exponent, and a NaN value.
// Amounts, quantities, rates and percentages are Decimals, never double. A plain value, safe on any thread.
//
// value = mantissa × 10^exponent, |mantissa| < 10^38. Addition, subtraction and multiplication are exact
// while the result fits in 38 digits (otherwise rounded to 38 digits, halves away from zero); division
// rounds to 38 significant digits. Any operation with NaN, a division by zero and an exponent overflow
// give NaN.
#pragma once

#include <QMetaType>
#include <QString>
#include <QStringView>

#include <compare>
#include <cstdint>
#include <type_traits>

class Decimal
{
public:
    static constexpr int kMaxDigits = 38;

    enum class RoundingMode {
        Plain,   // halves away from zero
        Down,    // towards negative infinity
        Up,      // towards positive infinity
        Bankers, // halves to the even neighbour
    };

    Decimal() = default; // zero
    Decimal(int value);
    Decimal(qint64 value);
    Decimal(__int128 mantissa, int exponent);

    static Decimal zero() { return Decimal(); }
    static Decimal one() { return Decimal(1); }
    static Decimal notANumber();

    // Parses "-12.345", "1e-3", "+.5" with "." as decimal separator; surrounding spaces allowed.
    // Text that is not a number gives NaN and *ok = false.
    static Decimal fromString(QStringView text, bool *ok = nullptr);
    // The shortest decimal that reads back as the same double; NaN and infinities give NaN.
    static Decimal fromDouble(double value);

    bool isNaN() const { return m_nan; }
    bool isZero() const { return !m_nan && m_mantissa == 0; }
    bool isNegative() const { return !m_nan && m_mantissa < 0; }
    int sign() const { return m_nan || m_mantissa == 0 ? 0 : (m_mantissa < 0 ? -1 : 1); }

    __int128 mantissa() const { return m_mantissa; }
    int exponent() const { return m_exponent; }
    // Digits after the decimal point in the normalised form (trailing zeros removed): 1.50 → 1.
    int scale() const;

    // Plain notation with "." and no exponent: "-1234.5", "0.001", "NaN". Trailing zeros are dropped.
    QString toString() const;
    // Plain notation with exactly `fractionDigits` digits after the point (rounded Plain).
    QString toString(int fractionDigits) const;
    double toDouble() const;
    // Truncated towards zero; NaN gives 0.
    qint64 toInt64() const;

    Decimal operator-() const;
    Decimal abs() const;
    Decimal operator+(const Decimal &other) const;
    Decimal operator-(const Decimal &other) const;
    Decimal operator*(const Decimal &other) const;
    Decimal operator/(const Decimal &other) const;
    Decimal &operator+=(const Decimal &other) { return *this = *this + other; }
    Decimal &operator-=(const Decimal &other) { return *this = *this - other; }
    Decimal &operator*=(const Decimal &other) { return *this = *this * other; }
    Decimal &operator/=(const Decimal &other) { return *this = *this / other; }
    // × 10^power, exact.
    Decimal multipliedByPowerOf10(int power) const;

    // Rounded to `scale` digits after the point (a negative scale rounds to tens, hundreds, ...).
    Decimal rounded(int scale, RoundingMode mode = RoundingMode::Plain) const;
    // Rounded to the nearest multiple of `unit`; a unit of 0, below 0 or NaN means no rounding.
    Decimal roundedToUnit(const Decimal &unit, RoundingMode mode = RoundingMode::Plain) const;

    // Numeric comparison; 1.0 == 1. NaN equals NaN and sorts before every number, so that sorting
    // and hashing stay well-defined.
    std::strong_ordering operator<=>(const Decimal &other) const;
    bool operator==(const Decimal &other) const { return (*this <=> other) == 0; }

private:
    // The mantissa aligned as a pair of 64-bit words: a Decimal is then 24 bytes aligned as a double, so
    // a QVariant holds it in place instead of allocating one for every amount read or computed.
    using Mantissa = __int128 __attribute__((aligned(8)));

    Mantissa m_mantissa = 0;
    int m_exponent = 0;
    bool m_nan = false;
};

static_assert(sizeof(Decimal) <= 3 * sizeof(void *) && alignof(Decimal) <= alignof(double)
                  && std::is_trivially_copyable_v<Decimal>,
              "a QVariant holds a Decimal in place");

size_t qHash(const Decimal &value, size_t seed = 0);

Q_DECLARE_METATYPE(Decimal)
