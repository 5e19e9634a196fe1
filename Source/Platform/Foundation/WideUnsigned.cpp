/*
 * Implements unsigned arithmetic on four 64-bit limbs, carrying through 128-bit intermediates.
 * Multiplication and division work limb by limb against 64-bit factors and divisors, and powers of
 * ten are applied in steps of at most 10^19, the largest power of ten that fits in 64 bits.
 * Carries and borrows out of the top limb are dropped, so callers keep results in range.
 */
#include "Platform/Foundation/WideUnsigned.h"

namespace {

constexpr uint64_t kTenToThe19 = 10000000000000000000ULL;

uint64_t powerOf10In64Bits(int power) // power in [0, 19]
{
    uint64_t result = 1;
    for (int i = 0; i < power; ++i)
        result *= 10;
    return result;
}

int digitCount128(unsigned __int128 value)
{
    int digits = 0;
    // Strips 19 digits at a time until the rest fits in 64 bits, then counts the remaining digits
    // one by one; zero gives 0.
    while (value >= kTenToThe19) {
        value /= kTenToThe19;
        digits += 19;
    }
    auto small = static_cast<uint64_t>(value);
    while (small != 0) {
        small /= 10;
        ++digits;
    }
    return digits;
}

} // namespace

WideUnsigned WideUnsigned::product(u128 left, u128 right)
{
    const uint64_t a[2] = {static_cast<uint64_t>(left), static_cast<uint64_t>(left >> 64)};
    const uint64_t b[2] = {static_cast<uint64_t>(right), static_cast<uint64_t>(right >> 64)};
    WideUnsigned result;
    for (int i = 0; i < 2; ++i) {
        u128 carry = 0;
        for (int j = 0; j < 2; ++j) {
            // Schoolbook multiplication of two-limb numbers into four limbs. The sum cannot
            // overflow 128 bits, because (2^64−1)^2 + 2(2^64−1) = 2^128−1.
            const u128 sum = static_cast<u128>(a[i]) * b[j] + result.m_limbs[i + j] + carry;
            result.m_limbs[i + j] = static_cast<uint64_t>(sum);
            carry = sum >> 64;
        }
        // The row's final carry goes into a limb that this row has not yet written.
        result.m_limbs[i + 2] = static_cast<uint64_t>(carry);
    }
    return result;
}

void WideUnsigned::multiplyBy(uint64_t factor)
{
    u128 carry = 0;
    // Any carry out of the top limb is discarded.
    for (uint64_t &limb : m_limbs) {
        const u128 value = static_cast<u128>(limb) * factor + carry;
        limb = static_cast<uint64_t>(value);
        carry = value >> 64;
    }
}

void WideUnsigned::multiplyByPowerOf10(int power)
{
    // Example: power 40 multiplies by 10^19 twice, then by 10^2.
    while (power > 19) {
        multiplyBy(kTenToThe19);
        power -= 19;
    }
    multiplyBy(powerOf10In64Bits(power));
}

void WideUnsigned::add(const WideUnsigned &other)
{
    u128 carry = 0;
    for (int i = 0; i < 4; ++i) {
        const u128 sum = static_cast<u128>(m_limbs[i]) + other.m_limbs[i] + carry;
        m_limbs[i] = static_cast<uint64_t>(sum);
        carry = sum >> 64;
    }
}

void WideUnsigned::subtract(const WideUnsigned &other)
{
    uint64_t borrow = 0;
    for (int i = 0; i < 4; ++i) {
        const uint64_t left = m_limbs[i];
        const uint64_t right = other.m_limbs[i];
        m_limbs[i] = left - right - borrow;
        borrow = (left < right || (left == right && borrow != 0)) ? 1 : 0;
    }
}

uint64_t WideUnsigned::divideBy(uint64_t divisor)
{
    u128 remainder = 0;
    for (int i = 3; i >= 0; --i) {
        // The remainder is below the divisor, so shifting it up 64 bits and adding the next limb
        // still fits in 128 bits.
        const u128 value = (remainder << 64) | m_limbs[i];
        m_limbs[i] = static_cast<uint64_t>(value / divisor);
        remainder = value % divisor;
    }
    return static_cast<uint64_t>(remainder);
}

bool WideUnsigned::divideByPowerOf10(int power)
{
    bool dropped = false;
    while (power > 0) {
        // Example: power 25 divides by 10^19 and then by 10^6, and reports true if either step
        // left a remainder.
        const int step = power > 19 ? 19 : power;
        dropped |= divideBy(powerOf10In64Bits(step)) != 0;
        power -= step;
    }
    return dropped;
}

WideUnsigned::u128 WideUnsigned::divideBy128(u128 divisor)
{
    // A value that already fits in 128 bits uses native division.
    if (fitsIn128()) {
        const u128 value = low128();
        *this = WideUnsigned(value / divisor);
        return value % divisor;
    }
    u128 remainder = 0;
    WideUnsigned quotient;
    // Restoring long division, one bit at a time from the top; after each step the remainder stays
    // below the divisor.
    for (int bit = 255; bit >= 0; --bit) {
        // If the top bit is set before the shift, the true shifted remainder is at least 2^128,
        // which is above any divisor, so a subtraction is always due.
        const bool overflow = (remainder >> 127) != 0;
        remainder = (remainder << 1) | ((m_limbs[bit / 64] >> (bit % 64)) & 1);
        if (overflow || remainder >= divisor) {
            remainder -= divisor; // wraps back below the divisor when the shift overflowed
            quotient.m_limbs[bit / 64] |= uint64_t(1) << (bit % 64);
        }
    }
    *this = quotient;
    return remainder;
}

int WideUnsigned::compare(const WideUnsigned &other) const
{
    // Compares from the most significant limb, so the first limb that differs decides.
    for (int i = 3; i >= 0; --i) {
        if (m_limbs[i] != other.m_limbs[i])
            return m_limbs[i] < other.m_limbs[i] ? -1 : 1;
    }
    return 0;
}

int WideUnsigned::digitCount() const
{
    if (fitsIn128())
        return digitCount128(low128());
    WideUnsigned rest = *this;
    int digits = 0;
    // While the value is at least 2^128, each division by 10^19 removes exactly 19 digits.
    while (!rest.fitsIn128()) {
        rest.divideBy(kTenToThe19);
        digits += 19;
    }
    // A quotient that fits in 128 bits may still be zero only if *this was below 10^19, which it is not.
    return digits + digitCount128(rest.low128());
}
