// The natural order of two case-folded texts, as lists show document numbers: runs of digits compare as
// the numbers they write, so "item 2" comes before "item 10", and leading zeros do not count ("007"
// equals "7"). Of QStringViews (SortDescriptor's Comparison::Natural), or of ASCII texts as bytes (the
// store's collation, which then makes no QString for each of the million comparisons of 60,000 numbers).
#pragma once

#include <QStringView>

#include <string_view>

namespace NaturalOrder {

inline bool isDigitAt(QStringView text, qsizetype i)
{
    return text.at(i).isDigit();
}

inline bool isDigitAt(std::string_view text, qsizetype i)
{
    return text[std::size_t(i)] >= '0' && text[std::size_t(i)] <= '9';
}

inline char16_t unitAt(QStringView text, qsizetype i)
{
    return text.at(i).unicode();
}

inline char16_t unitAt(std::string_view text, qsizetype i)
{
    return static_cast<unsigned char>(text[std::size_t(i)]);
}

inline int threeWay(qsizetype a, qsizetype b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// <0, 0, >0 of two folded texts (letters in lower case): QStringView, or std::string_view of ASCII.
template <typename Text>
int compareFolded(Text x, Text y)
{
    const qsizetype xSize = qsizetype(x.size());
    const qsizetype ySize = qsizetype(y.size());
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < xSize && j < ySize) {
        if (isDigitAt(x, i) && isDigitAt(y, j)) {
            while (i < xSize && unitAt(x, i) == u'0')
                ++i;
            while (j < ySize && unitAt(y, j) == u'0')
                ++j;
            const qsizetype startX = i;
            const qsizetype startY = j;
            while (i < xSize && isDigitAt(x, i))
                ++i;
            while (j < ySize && isDigitAt(y, j))
                ++j;
            if (const int byLength = threeWay(i - startX, j - startY))
                return byLength;
            for (qsizetype k = 0; k < i - startX; ++k) {
                if (unitAt(x, startX + k) != unitAt(y, startY + k))
                    return unitAt(x, startX + k) < unitAt(y, startY + k) ? -1 : 1;
            }
            continue;
        }
        if (unitAt(x, i) != unitAt(y, j))
            return unitAt(x, i) < unitAt(y, j) ? -1 : 1;
        ++i;
        ++j;
    }
    return threeWay(xSize - i, ySize - j);
}

} // namespace NaturalOrder
