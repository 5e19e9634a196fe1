// The menu of a token group, opened on a token chip: one item per code of the group, titled as users see
// the code. Choosing one swaps the target token's code and pushes the field's value through its binding.
// A child of the token field; main thread only.
#pragma once

#include <QMenu>
#include <QPointer>

#include <memory>

class VQTokenField;
class VQTokenGroup;

class VQTokenGroupMenu : public QMenu
{
    Q_OBJECT

public:
    VQTokenGroupMenu(std::shared_ptr<const VQTokenGroup> group, VQTokenField &targetTokenField, int targetToken);

    // The position of the token whose menu this is, in the field's text; -1 after a choice.
    int targetToken() const { return m_targetToken; }
    VQTokenField *targetTokenField() const { return m_targetTokenField; }

    // The action of every item: the item's data is the index of its code in the group.
    void selectTokenCodeByMenuItem(QAction *item);
    // Writes the field's value to what it is bound to.
    void commitTargetTokenFieldBinding();

private:
    std::shared_ptr<const VQTokenGroup> m_group;
    QPointer<VQTokenField> m_targetTokenField;
    int m_targetToken;
};
