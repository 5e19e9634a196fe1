// How a settings page shows and reads a number format: the stored composed token string as text whose
// tokens stand in braces ("INV-{date_Y}-{counter_4}"). Reading checks the text before it is stored: a
// brace left open, a token that no number roll fills, or characters a format cannot hold are refused
// with the reason, so a format that cannot make a number never reaches a document being finalised.
// One thread at a time.
#pragma once

#include "Platform/Foundation/Formatter.h"
#include "Tokens/VQTokenParser.h"

class INNumberFormatFormatter : public Formatter
{
public:
    // Documents offer their client's and project's running numbers and numbers besides the counter and
    // the date; clients, items and projects only the counter and the date.
    enum class Roll { Documents, Entities };

    explicit INNumberFormatFormatter(Roll roll = Roll::Documents);

    QString stringForObjectValue(const QVariant &value) const override;
    bool getObjectValue(QVariant *value, const QString &text, QString *errorDescription = nullptr) const override;

    // Whether a number roll of the kind fills the token.
    bool isKnownTokenCode(const QString &code) const;

private:
    Roll m_roll;
    VQTokenParser m_parser;
};
