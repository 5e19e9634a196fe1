// Reads and writes composed token strings: XML fragments with root `t` whose text nodes are literal
// text and whose child elements are tokens (see README.md). Stateless; use one parser on one thread.
#pragma once

#include "Platform/Core/Error.h"

#include <QString>
#include <QVariantList>

#include <optional>

class VQTokenParser
{
public:
    static const QString kRootElement; // "t"
    static const QString kNewLineElement; // "_new.line_"
    static const QString kSpaceElement; // "_space_"

    // The parts of a composed string: QStrings (line breaks and spaces as one-character strings) and
    // VQTokens, in order. A null string gives nothing without an error; text that is not a composed
    // token string (not XML, another root, a document type declaration or an entity reference) gives
    // nothing and fills *error.
    std::optional<QVariantList> tokenize(const QString &composed, Error *error = nullptr) const;

    // The composed string of parts: tokens become elements, anything else text holding its string
    // form. Line ends are normalised to "\n"; characters XML cannot carry are dropped. A token code
    // that is not isTokenCode is a programming error.
    QString compose(const QVariantList &parts) const;

    // Whether `code` can stand in a composed string: an XML element name without namespace prefix
    // processing ("counter_4", "client.nr", "date_d.").
    static bool isTokenCode(const QString &code);
};
