/*
 * Sets up Hashids tables and encodes lists of numbers. create removes duplicate characters, moves
 * separator characters out of the alphabet, balances alphabet against separators, shuffles both
 * with the salt, takes guards from the front, and caches the digit alphabets of the first three
 * numbers for every lottery character. encode picks the lottery character from a hash of the
 * numbers, writes it, then writes each number in base alphabet size with digits reshuffled per
 * number, a separator between numbers. Cached and live digits come from the same
 * shuffleForNextNumber chain, so both give the same text.
 */
#include "Model/Identity/Hashids.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cmath>

namespace {

// Ratios of the published algorithm: at least one separator per 3.5 alphabet characters, one guard
// per 12.
constexpr double kSeparatorRatio = 3.5;
constexpr double kGuardRatio = 12.0;

// Keeps each character at its first occurrence, in input order.
QByteArray uniqueCharacters(const QByteArray &text)
{
    QByteArray result;
    for (char c : text) {
        if (!result.contains(c))
            result.append(c);
    }
    return result;
}

// The consistent shuffle, in place.
void shuffle(char *text, qsizetype size, const char *salt, qsizetype saltSize)
{
    // An empty salt leaves the text as it is and keeps the modulo below from dividing by zero.
    if (saltSize == 0)
        return;
    qsizetype v = 0;
    quint64 p = 0;
    // Walks from the last index down to 1 while v cycles through the salt; a text of one character
    // is never touched.
    for (qsizetype i = size - 1; i > 0; --i, ++v) {
        v %= saltSize;
        const quint64 code = quint8(salt[v]);
        p += code;
        // j is below i: for i = 3, v = 0 and salt byte 97, p becomes 97 and j = 194 % 3 = 2, so
        // positions 3 and 2 swap.
        const qsizetype j = qsizetype((code + quint64(v) + p) % quint64(i));
        std::swap(text[i], text[j]);
    }
}

// Room on the stack for the usual alphabets (the default has 44 digits).
using Buffer = QVarLengthArray<char, 128>;

// The digits of the next number: `digits` shuffled by the lottery, the salt and the digits themselves.
void shuffleForNextNumber(Buffer &digits, char lottery, const QByteArray &salt, Buffer &key)
{
    // The key is the lottery, then the salt, then the unshuffled digits, cut to the digits'
    // length; a salt longer than the alphabet is itself cut.
    key.clear();
    key.append(lottery);
    key.append(salt.constData(), salt.size());
    key.append(digits.constData(), digits.size());
    key.resize(digits.size());
    shuffle(digits.data(), digits.size(), key.constData(), key.size());
}

} // namespace

QByteArray Hashids::shuffled(QByteArray text, const QByteArray &salt)
{
    shuffle(text.data(), text.size(), salt.constData(), salt.size());
    return text;
}

std::optional<Hashids> Hashids::create(const QByteArray &salt, const QByteArray &alphabet, Error *error)
{
    // Duplicates go first, so 16 characters with a repeat fail the length check.
    QByteArray working = uniqueCharacters(alphabet);
    if (working.size() < kMinAlphabetLength) {
        Error::set(error, Error::kAppDomain, Error::kAppCode,
                   QStringLiteral("The alphabet of an id encoder must hold at least 16 different characters."));
        return std::nullopt;
    }
    if (working.contains(' ')) {
        Error::set(error, Error::kAppDomain, Error::kAppCode,
                   QStringLiteral("The alphabet of an id encoder may not contain a space."));
        return std::nullopt;
    }

    // Separators are the candidates that occur in the alphabet; they leave the alphabet.
    QByteArray separators;
    // Separators are collected in kDefaultSeparators' order and then salted.
    for (char c : QByteArray(kDefaultSeparators)) {
        const qsizetype index = working.indexOf(c);
        if (index >= 0) {
            separators.append(c);
            working.remove(index, 1);
        }
    }
    separators = shuffled(separators, salt);

    // The default alphabet has 62 characters, 14 of them separators: 48 remain, 48 / 14 ≈ 3.43 is
    // not above 3.5, so nothing changes here.
    if (separators.isEmpty() || double(working.size()) / double(separators.size()) > kSeparatorRatio) {
        qsizetype wanted = qsizetype(std::ceil(double(working.size()) / kSeparatorRatio));
        // Fewer than 2 separators are never kept when rebalancing.
        if (wanted == 1)
            wanted = 2;
        // Too few separators take the missing count from the alphabet's front; too many are cut.
        if (wanted > separators.size()) {
            const qsizetype missing = wanted - separators.size();
            separators.append(working.left(missing));
            working.remove(0, missing);
        } else {
            separators.truncate(wanted);
        }
    }

    working = shuffled(working, salt);
    // For the default, ceil(48 / 12) = 4 guards, leaving 44 digits.
    const qsizetype guardCount = qsizetype(std::ceil(double(working.size()) / kGuardRatio));
    Hashids hashids;
    // A very short alphabet gives up separators as guards instead.
    if (working.size() < 3) {
        hashids.m_guards = separators.left(guardCount);
        separators.remove(0, guardCount);
    } else {
        hashids.m_guards = working.left(guardCount);
        working.remove(0, guardCount);
    }
    hashids.m_salt = salt;
    hashids.m_alphabet = working;
    hashids.m_separators = separators;
    Buffer key;
    // For each lottery character in alphabet order, three alphabet-sized runs, each shuffled on
    // from the previous one: 44 × 3 × 44 bytes by default.
    for (char lottery : std::as_const(working)) {
        Buffer digits(working.cbegin(), working.cend());
        for (qsizetype number = 0; number < kCachedNumbers; ++number) {
            shuffleForNextNumber(digits, lottery, salt, key);
            hashids.m_cachedDigits.append(digits.constData(), digits.size());
        }
    }
    return hashids;
}

QByteArray Hashids::encode(const QList<quint64> &numbers) const
{
    // Sized to the limit, then cut to what was written.
    QByteArray result(encodedSizeLimit(numbers.size()), Qt::Uninitialized);
    result.truncate(encode(std::span<const quint64>(numbers.constData(), std::size_t(numbers.size())), result.data()));
    return result;
}

qsizetype Hashids::encode(std::span<const quint64> numbers, char *out) const
{
    // An empty list writes nothing, and the list overload returns an empty text.
    if (numbers.empty())
        return 0;
    const quint64 length = quint64(m_alphabet.size());
    const qsizetype count = qsizetype(numbers.size());

    // Every new object's id is encoded here, millions in an import: the digits of the first numbers are
    // looked up, later ones shuffled on the stack.
    const qsizetype lotteryAt = lotteryIndex(numbers);
    const char lottery = m_alphabet.at(lotteryAt);
    Buffer alphabet;
    Buffer key;
    char *written = out;
    *written++ = lottery;

    const qsizetype size = m_alphabet.size();
    // The three runs belonging to this lottery character.
    const char *cached = m_cachedDigits.constData() + lotteryAt * kCachedNumbers * size;
    for (qsizetype i = 0; i < count; ++i) {
        const char *digitsOfNumber = nullptr;
        if (i < kCachedNumbers) {
            digitsOfNumber = cached + i * size;
        } else {
            // Past the cached numbers, the last cached run is copied once and shuffled on for each
            // further number, continuing the same chain.
            if (alphabet.isEmpty())
                alphabet.append(cached + (kCachedNumbers - 1) * size, size);
            shuffleForNextNumber(alphabet, lottery, m_salt, key);
            digitsOfNumber = alphabet.constData();
        }

        quint64 number = numbers[std::size_t(i)];
        char *first = written;
        // do-while, so 0 still writes one digit, digitsOfNumber[0].
        do {
            *written++ = digitsOfNumber[number % length];
            number /= length;
        } while (number > 0);
        // Digits come out least significant first and are reversed into place.
        std::reverse(first, written);

        if (i + 1 < count) {
            // The separator depends on the number, the first character of its text and its
            // position.
            const quint64 code = quint8(*first);
            const quint64 index = (numbers[std::size_t(i)] % (code + quint64(i))) % quint64(m_separators.size());
            *written++ = m_separators.at(qsizetype(index));
        }
    }
    return written - out;
}

qsizetype Hashids::lotteryIndex(const QList<quint64> &numbers) const
{
    return lotteryIndex(std::span<const quint64>(numbers.constData(), std::size_t(numbers.size())));
}

qsizetype Hashids::lotteryIndex(std::span<const quint64> numbers) const
{
    // Numbers {5, 250} give 5 % 100 + 250 % 101 = 53; with 44 digits the lottery index is 9.
    quint64 hash = 0;
    for (std::size_t i = 0; i < numbers.size(); ++i)
        hash += numbers[i] % quint64(i + 100);
    return qsizetype(hash % quint64(m_alphabet.size()));
}

QByteArray Hashids::nextDigits(char lottery, const QByteArray &digits) const
{
    // Shuffles a copy; `digits` is left unchanged.
    Buffer shuffledDigits(digits.cbegin(), digits.cend());
    Buffer key;
    shuffleForNextNumber(shuffledDigits, lottery, m_salt, key);
    return QByteArray(shuffledDigits.constData(), shuffledDigits.size());
}
