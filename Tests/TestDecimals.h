// Decimals written as the tests read them ("12.50"). One definition for every test file: files of a
// test binary compiled together in one batch cannot each define their own.
#pragma once

#include "Platform/Foundation/Decimal.h"

#include <QString>
#include <QVariant>

inline Decimal dec(const char *text)
{
    return Decimal::fromString(QString::fromLatin1(text));
}

inline QVariant decimalValue(const char *text)
{
    return QVariant::fromValue(dec(text));
}
