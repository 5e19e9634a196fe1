// The menu of placeholders a settings page offers beside a token field, titled as token chips are;
// choosing one inserts the token at the field's cursor. The tokens are a group of the resource
// "TokenObjectValues" ("salutation", "address", "number", "date"), or asked for each time the menu
// opens (they may follow the edited object). Main thread only.
#pragma once

#include "Tokens/VQToken.h"

#include <QList>
#include <QString>

#include <functional>

class QToolButton;
class VQTokenField;

namespace INPreferenceTokenMenu {

// Gives the button a menu of the group's tokens that inserts into the field.
void attach(QToolButton *button, VQTokenField *field, const QString &group);
// Gives the button a menu of the tokens `offered` answers when it opens.
void attach(QToolButton *button, VQTokenField *field, std::function<QList<VQToken>()> offered);

} // namespace INPreferenceTokenMenu
