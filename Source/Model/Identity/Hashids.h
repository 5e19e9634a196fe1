// Hashids (version 1 of the published algorithm): short texts made from lists of non-negative
// numbers with a salt and an alphabet. Only encoding is needed here; no minimum length is supported,
// so no guard or filler characters are ever written. An encoder is immutable once set up and may be
// shared between threads.
#pragma once

#include "Platform/Core/Error.h"

#include <QByteArray>
#include <QList>

#include <memory>
#include <optional>
#include <span>

class Hashids
{
public:
    static constexpr const char *kDefaultAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890";
    static constexpr const char *kDefaultSeparators = "cfhistuCFHISTU";
    static constexpr int kMinAlphabetLength = 16;

    // Sets up the working tables. Fails for an alphabet of fewer than 16 distinct characters or one
    // that holds a space. Salt and alphabet are bytes (ASCII in practice).
    static std::optional<Hashids> create(const QByteArray &salt = QByteArray(),
                                         const QByteArray &alphabet = kDefaultAlphabet, Error *error = nullptr);

    // The text of the numbers, in order; empty for an empty list.
    QByteArray encode(const QList<quint64> &numbers) const;
    // The same written to `out`, which holds at least encodedSizeLimit(numbers.size()) bytes; the number
    // of bytes written. For callers that make millions of texts without a buffer each.
    qsizetype encode(std::span<const quint64> numbers, char *out) const;
    // A number takes at most 16 digits (the alphabet has at least 16) and one separator, after the lottery.
    static constexpr qsizetype encodedSizeLimit(qsizetype count) { return 1 + count * 17; }

    // The index in alphabet() of the first character of `numbers`' text (the lottery).
    qsizetype lotteryIndex(const QList<quint64> &numbers) const;
    // The digits the first number is written with after the lottery character `lottery` (each later
    // number shuffles them again).
    QByteArray digitsAfterLottery(char lottery) const { return nextDigits(lottery, m_alphabet); }

    // The working tables, after separators and guards were taken out of the alphabet.
    const QByteArray &alphabet() const { return m_alphabet; }
    const QByteArray &separators() const { return m_separators; }
    const QByteArray &guards() const { return m_guards; }

    // The consistent shuffle of `text` keyed by `salt` (an empty salt leaves it as it is).
    static QByteArray shuffled(QByteArray text, const QByteArray &salt);

private:
    Hashids() = default;

    QByteArray nextDigits(char lottery, const QByteArray &digits) const;
    qsizetype lotteryIndex(std::span<const quint64> numbers) const;

    // The digits of the first kCachedNumbers numbers after each lottery character, alphabet-sized runs
    // in the order (lottery index, number): they depend on nothing else, and shuffling them for every id
    // was most of encoding one.
    static constexpr qsizetype kCachedNumbers = 3;
    QByteArray m_cachedDigits;

    QByteArray m_salt;
    QByteArray m_alphabet;
    QByteArray m_separators;
    QByteArray m_guards;
};
