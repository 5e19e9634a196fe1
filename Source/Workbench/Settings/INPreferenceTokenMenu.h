// The menu of placeholders a settings page offers beside a token field: one entry per token of a group
// of the resource "TokenObjectValues" ("salutation", "address", "number", "date"), titled as token
// chips are; choosing one inserts the token at the field's cursor. Main thread only.
#pragma once

#include <QString>

class QToolButton;
class VQTokenField;

namespace INPreferenceTokenMenu {

// Gives the button a menu of the group's tokens that inserts into the field.
void attach(QToolButton *button, VQTokenField *field, const QString &group);

} // namespace INPreferenceTokenMenu
