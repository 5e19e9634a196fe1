// Writes a value as the placeholder's text for true or for false. One thread at a time.
#pragma once

#include "Layout/Placeholders/ILPlaceholderFormatter.h"

class ILPlaceholderBooleanFormatter : public ILPlaceholderFormatter
{
public:
    QString stringFromValue(const QVariant &value, const ILPlaceholder &placeholder,
                            Error *error = nullptr) const override;

    // The truth of a value: a number other than 0; a text that starts, after blanks, a sign and zeros,
    // with Y, y, T, t or a digit 1 to 9 (as stored flags are written); nothing else.
    static bool isTrue(const QVariant &value);
};
