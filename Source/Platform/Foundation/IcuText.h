// Conversions between Qt and ICU strings (both UTF-16, so no transcoding), for the code that formats
// and parses through ICU. Internal to the libraries that link ICU. Pure; any thread.
#pragma once

#include <QString>
#include <QStringView>

#include <unicode/unistr.h>

namespace IcuText {

icu::UnicodeString toUnicode(QStringView text);
QString fromUnicode(const icu::UnicodeString &text);
QString fromUChars(const UChar *text, int32_t length = -1); // -1: up to the terminating zero

} // namespace IcuText
