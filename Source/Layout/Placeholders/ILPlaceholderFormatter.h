// Turns a placeholder's value into text by the placeholder's options. The base class writes text: a
// string as it is, anything else as its description; subclasses format decimals, booleans and dates.
// A new formatter is made for every placeholder occurrence (ILPlaceholderResolver::formatterForValueType);
// the number formatters behind decimal formatters are kept for the rendering.
// One thread at a time.
#pragma once

#include "Platform/Core/Error.h"

#include <QString>
#include <QVariant>

class ILPlaceholder;

class ILPlaceholderFormatter
{
public:
    virtual ~ILPlaceholderFormatter() = default;

    // The text, or a null string when the value gives none. A format of the placeholder's own that cannot
    // be read fills *error and gives a null string.
    virtual QString stringFromValue(const QVariant &value, const ILPlaceholder &placeholder,
                                    Error *error = nullptr) const;
};
