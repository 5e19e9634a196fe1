// The eight colour labels that documents, clients and other objects carry (0 white … 7 gray): names,
// four-character scripting codes, gradients, and the label of a payment status. The tables are made
// once per process; every function is safe on any thread.
#pragma once

#include "Additions/Gradient.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace ColorLabel {

constexpr int kCount = 8;

// "white", "red", "orange", "yellow", "green", "blue", "purple", "gray".
const QStringList &names();
// An index outside 0…7 reads as "white".
QString nameForIndex(int index);
// Exact, case-sensitive; a name not in the table gives nullopt (callers read it as 0).
std::optional<int> indexForName(const QString &name);

// The label's code, the four ASCII characters read as a big-endian number ('CRed'); outside 0…7, 'CWhi'.
quint32 scriptingCodeForIndex(int index);
// The index of a code; 'CWhi' and unknown codes give 0.
int indexForScriptingCode(quint32 code);
constexpr quint32 fourCharCode(const char (&text)[5])
{
    return (quint32(quint8(text[0])) << 24) | (quint32(quint8(text[1])) << 16) | (quint32(quint8(text[2])) << 8)
        | quint32(quint8(text[3]));
}

// The shared gradient of a label: the same object for every call with the same index. Stored labels
// are 0…7; any other index gives the white label's gradient rather than reading past the table.
const Gradient &gradientForIndex(int index);
// A new gradient of the label's colours.
Gradient makeGradient(int index);

// "overdue" 1 (red), "partial" 5 (blue), "paid" 4 (green), "open" 2 (orange), anything else 0.
unsigned colorLabelForPaymentStatus(const QString &paymentStatus);

} // namespace ColorLabel
