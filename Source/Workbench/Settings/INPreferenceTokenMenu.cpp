/*
 * Gives a tool button a drop-down whose menu is cleared and refilled from a token list each time
 * it opens; picking an entry inserts that token into the field and focuses it. The group form
 * builds a fixed list from the defaults' token table.
 */
#include "Workbench/Settings/INPreferenceTokenMenu.h"

#include "Storage/Defaults/INDBDefaults.h"
#include "ViewsAndControls/Tokens/VQTokenField.h"

#include <QMenu>
#include <QPointer>
#include <QToolButton>

namespace INPreferenceTokenMenu {

void attach(QToolButton *button, VQTokenField *field, const QString &group)
{
    // Static, so the table is read once, on the first call, and reused after that.
    static const QVariantMap values = INDBDefaults::tokenObjectValues();
    QList<VQToken> tokens;
    for (const QVariant &entry : values.value(group).toList()) {
        const QVariantMap token = entry.toMap();
        tokens.append(VQToken(token.value(QStringLiteral("tokenCode")).toString(),
                              token.value(QStringLiteral("tokenGroupName")).toString()));
    }
    attach(button, field, [tokens] { return tokens; });
}

void attach(QToolButton *button, VQTokenField *field, std::function<QList<VQToken>()> offered)
{
    auto *menu = new QMenu(button);
    // The field is held through a QPointer, so it may be deleted while the menu lives on as the
    // button's child.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, field = QPointer<VQTokenField>(field), offered] {
        menu->clear();
        for (const VQToken &token : offered()) {
            QAction *action = menu->addAction(token.tokenTitle());
            QObject::connect(action, &QAction::triggered, field, [field, token] {
                // The field may be gone by the time the action fires.
                if (!field)
                    return;
                field->insertParts({ token.toVariant() });
                field->setFocus(Qt::OtherFocusReason);
            });
        }
    });
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
}

} // namespace INPreferenceTokenMenu
