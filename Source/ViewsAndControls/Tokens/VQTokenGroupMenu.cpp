/*
 * Builds one checkable item for each code of a token group, with the target token's current code
 * checked. A choice rewrites that token's code in the field and commits the field's binding. After
 * one choice the menu forgets its target, so any later trigger does nothing.
 */
#include "ViewsAndControls/Tokens/VQTokenGroupMenu.h"

#include "Tokens/VQToken.h"
#include "Tokens/VQTokenGroup.h"
#include "ViewsAndControls/Tokens/VQTokenField.h"

VQTokenGroupMenu::VQTokenGroupMenu(std::shared_ptr<const VQTokenGroup> group, VQTokenField &targetTokenField,
                                   int targetToken)
    : QMenu(&targetTokenField)
    , m_group(std::move(group))
    , m_targetTokenField(&targetTokenField)
    , m_targetToken(targetToken)
{
    const QVariant current = targetTokenField.tokenAt(targetToken);
    const QString currentCode = current.value<VQToken>().tokenCode();
    for (qsizetype index = 0; index < m_group->tokenCodes().size(); ++index) {
        QAction *item = addAction(m_group->tokenTitleForCodeAtIndex(index));
        item->setData(index);
        item->setCheckable(true);
        item->setChecked(m_group->tokenCodeAtIndex(index) == currentCode);
    }
    connect(this, &QMenu::triggered, this, &VQTokenGroupMenu::selectTokenCodeByMenuItem);
}

void VQTokenGroupMenu::selectTokenCodeByMenuItem(QAction *item)
{
    // The field may have been destroyed (the QPointer is then null), or an earlier choice has
    // already used the target.
    if (!m_targetTokenField || m_targetToken < 0)
        return;
    QVariant token = m_targetTokenField->tokenAt(m_targetToken);
    if (!VQToken::isToken(token))
        return;
    VQToken changed = token.value<VQToken>();
    changed.setTokenCode(m_group->tokenCodeAtIndex(item->data().toInt()));
    m_targetTokenField->setTokenAt(m_targetToken, changed.toVariant());
    // The commit must come before m_targetTokenField is cleared, since it goes through that
    // pointer.
    commitTargetTokenFieldBinding();
    m_targetToken = -1;
    m_targetTokenField = nullptr;
}

void VQTokenGroupMenu::commitTargetTokenFieldBinding()
{
    if (m_targetTokenField)
        m_targetTokenField->commitBinding();
}
