// A 256-bit unsigned integer with just the operations Decimal needs to hold exact intermediate results
// (a product of two 38-digit mantissas, a dividend scaled for 39 quotient digits). Internal to Decimal.
// A plain value, safe on any thread.
#pragma once

#include <cstdint>

class WideUnsigned
{
public:
    using u128 = unsigned __int128;

    WideUnsigned() = default;
    WideUnsigned(u128 value) // NOLINT: widening is always exact
        : m_limbs{static_cast<uint64_t>(value), static_cast<uint64_t>(value >> 64), 0, 0}
    {
    }

    static WideUnsigned product(u128 left, u128 right);

    bool isZero() const { return (m_limbs[0] | m_limbs[1] | m_limbs[2] | m_limbs[3]) == 0; }
    bool fitsIn128() const { return (m_limbs[2] | m_limbs[3]) == 0; }
    u128 low128() const { return (static_cast<u128>(m_limbs[1]) << 64) | m_limbs[0]; }

    // In-place arithmetic; the caller keeps results below 2^256 (and a subtrahend below the value).
    void multiplyBy(uint64_t factor);
    void multiplyByPowerOf10(int power); // power in [0, 77]
    void add(const WideUnsigned &other);
    void subtract(const WideUnsigned &other);
    // Divides by `divisor` (> 0) and returns the remainder.
    uint64_t divideBy(uint64_t divisor);
    // Divides by 10^power and tells whether a non-zero remainder was dropped.
    bool divideByPowerOf10(int power);
    // Long division by a 128-bit divisor; returns the remainder.
    u128 divideBy128(u128 divisor);

    int compare(const WideUnsigned &other) const;
    // Decimal digits; 0 has 0 digits.
    int digitCount() const;

private:
    uint64_t m_limbs[4] = {0, 0, 0, 0}; // least significant first
};
