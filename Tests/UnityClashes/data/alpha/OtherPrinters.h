// Defines what Printers.h defines: the batch that includes both fails.
#pragma once

#include "Shared.h"

inline void PrintTo(const QString &text, std::ostream *stream)
{
    *stream << text.toStdString();
}

// A member defined out of its class is the class's.
inline void Printer::print() const
{
}
