// Escaping, truncating and normalising strings, and finding a free file name. Pure except
// alternatePathIfFileExists, which looks at the file system; any thread.
#pragma once

#include <QString>

namespace StringAdditions {

// Percent-escaped UTF-8 for a URL component: letters, digits, "-._~" and "!$'()*,;:@/" stay, every
// other character is escaped, "?", "=", "&", "+" and "#" included.
QString urlEncoded(const QString &text);

// The first `length` characters, widened so that no composed character (a letter with its accents, a
// surrogate pair, an emoji sequence) is split, followed by "..." only when characters were dropped.
QString stringByTruncatingAt(const QString &text, qsizetype length);

// A file name from a document or layout name: " ", "?", "/", "*" and "#" become "_", then other white
// space and line breaks are trimmed from both ends.
QString stringByNormalizingPath(const QString &name);

// The path itself when nothing exists there, else the first free of name(1), name(2), … with the
// path's extension kept ("Invoice.pdf" → "Invoice(1).pdf").
QString alternatePathIfFileExists(const QString &path);

} // namespace StringAdditions
