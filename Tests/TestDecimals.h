// Decimals written as the tests read them ("12.50"). One definition for every test file: files of a
// test binary compiled together in one batch cannot each define their own.
#pragma once

#include "Platform/Foundation/Decimal.h"

#include <QString>
#include <QVariant>

#include <optional>
#include <string>

inline Decimal dec(const char *text)
{
    return Decimal::fromString(QString::fromLatin1(text));
}

inline QVariant decimalValue(const char *text)
{
    return QVariant::fromValue(dec(text));
}

// An optional decimal from text, none from a null pointer: how table cases write "no value".
inline std::optional<Decimal> optionalDec(const char *text)
{
    return text ? std::optional<Decimal>(dec(text)) : std::nullopt;
}

// An optional decimal as a case's expected text, "none" when it has no value.
inline std::string optionalDecText(const std::optional<Decimal> &value)
{
    return value ? value->toString().toStdString() : "none";
}
