#include "Model/Identity/Hashids.h"

#include <cmath>

namespace {

// Ratios of the published algorithm: at least one separator per 3.5 alphabet characters, one guard
// per 12.
constexpr double kSeparatorRatio = 3.5;
constexpr double kGuardRatio = 12.0;

QByteArray uniqueCharacters(const QByteArray &text)
{
    QByteArray result;
    for (char c : text) {
        if (!result.contains(c))
            result.append(c);
    }
    return result;
}

} // namespace

QByteArray Hashids::shuffled(QByteArray text, const QByteArray &salt)
{
    if (salt.isEmpty())
        return text;
    qsizetype v = 0;
    quint64 p = 0;
    for (qsizetype i = text.size() - 1; i > 0; --i, ++v) {
        v %= salt.size();
        const quint64 code = quint8(salt.at(v));
        p += code;
        const qsizetype j = qsizetype((code + quint64(v) + p) % quint64(i));
        std::swap(text[i], text[j]);
    }
    return text;
}

std::optional<Hashids> Hashids::create(const QByteArray &salt, const QByteArray &alphabet, Error *error)
{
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
    for (char c : QByteArray(kDefaultSeparators)) {
        const qsizetype index = working.indexOf(c);
        if (index >= 0) {
            separators.append(c);
            working.remove(index, 1);
        }
    }
    separators = shuffled(separators, salt);

    if (separators.isEmpty() || double(working.size()) / double(separators.size()) > kSeparatorRatio) {
        qsizetype wanted = qsizetype(std::ceil(double(working.size()) / kSeparatorRatio));
        if (wanted == 1)
            wanted = 2;
        if (wanted > separators.size()) {
            const qsizetype missing = wanted - separators.size();
            separators.append(working.left(missing));
            working.remove(0, missing);
        } else {
            separators.truncate(wanted);
        }
    }

    working = shuffled(working, salt);
    const qsizetype guardCount = qsizetype(std::ceil(double(working.size()) / kGuardRatio));
    Hashids hashids;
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
    return hashids;
}

QByteArray Hashids::encode(const QList<quint64> &numbers) const
{
    if (numbers.isEmpty())
        return {};
    const quint64 length = quint64(m_alphabet.size());

    QByteArray alphabet = m_alphabet;
    const char lottery = alphabet.at(lotteryIndex(numbers));
    QByteArray result(1, lottery);

    for (qsizetype i = 0; i < numbers.size(); ++i) {
        alphabet = nextDigits(lottery, alphabet);

        quint64 number = numbers.at(i);
        QByteArray digits;
        do {
            digits.prepend(alphabet.at(qsizetype(number % length)));
            number /= length;
        } while (number > 0);
        result.append(digits);

        if (i + 1 < numbers.size()) {
            const quint64 code = quint8(digits.at(0));
            const quint64 index = (numbers.at(i) % (code + quint64(i))) % quint64(m_separators.size());
            result.append(m_separators.at(qsizetype(index)));
        }
    }
    return result;
}

qsizetype Hashids::lotteryIndex(const QList<quint64> &numbers) const
{
    quint64 hash = 0;
    for (qsizetype i = 0; i < numbers.size(); ++i)
        hash += numbers.at(i) % quint64(i + 100);
    return qsizetype(hash % quint64(m_alphabet.size()));
}

QByteArray Hashids::nextDigits(char lottery, const QByteArray &digits) const
{
    QByteArray key = QByteArray(1, lottery) + m_salt + digits;
    key.truncate(digits.size());
    return shuffled(digits, key);
}
