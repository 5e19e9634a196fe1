/*
 * Converts between Qt and ICU strings by reinterpreting one side's UTF-16 code units as the
 * other's, with no transcoding step.
 */
#include "Platform/Foundation/IcuText.h"

namespace IcuText {

icu::UnicodeString toUnicode(QStringView text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), static_cast<int32_t>(text.size()));
}

QString fromUnicode(const icu::UnicodeString &text)
{
    return fromUChars(text.getBuffer(), text.length());
}

QString fromUChars(const UChar *text, int32_t length)
{
    // A null buffer, such as getBuffer() on a bogus string, gives an empty string rather than a
    // read through null.
    if (!text)
        return {};
    return length < 0 ? QString(reinterpret_cast<const QChar *>(text))
                      : QString(reinterpret_cast<const QChar *>(text), length);
}

} // namespace IcuText
