// The plain text of any key-value value, as logs and text placeholders show it: a string as it is, a
// number in its shortest exact form, a date in UTC, lists and records spelled out. Any thread.
#pragma once

#include <QString>
#include <QVariant>

namespace ValueDescription {

QString describe(const QVariant &value);

} // namespace ValueDescription
