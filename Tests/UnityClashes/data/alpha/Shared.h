// Included by both files, directly and through others: one definition, no clash.
#pragma once

inline int shared(int value)
{
    return value;
}

inline void Printer::print() const
{
}
