#include "Workbench/Settings/INPreferenceTokenMenu.h"

#include "Storage/Defaults/INDBDefaults.h"
#include "Tokens/VQToken.h"
#include "ViewsAndControls/Tokens/VQTokenField.h"

#include <QMenu>
#include <QPointer>
#include <QToolButton>

namespace INPreferenceTokenMenu {

void attach(QToolButton *button, VQTokenField *field, const QString &group)
{
    static const QVariantMap values = INDBDefaults::tokenObjectValues();
    auto *menu = new QMenu(button);
    for (const QVariant &entry : values.value(group).toList()) {
        const QVariantMap token = entry.toMap();
        const VQToken value(token.value(QStringLiteral("tokenCode")).toString(),
                            token.value(QStringLiteral("tokenGroupName")).toString());
        QAction *action = menu->addAction(value.tokenTitle());
        QObject::connect(action, &QAction::triggered, field, [field = QPointer<VQTokenField>(field), value] {
            if (!field)
                return;
            field->insertParts({ value.toVariant() });
            field->setFocus(Qt::OtherFocusReason);
        });
    }
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
}

} // namespace INPreferenceTokenMenu
