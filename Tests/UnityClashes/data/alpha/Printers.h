/*
 * Writes a QString to a standard output stream through its toStdString form.
 */
#pragma once

#include "Shared.h"

/* The string is converted with toStdString before being streamed. */
inline void PrintTo(const QString &value, std::ostream *out)
{
    *out << value.toStdString();
}
