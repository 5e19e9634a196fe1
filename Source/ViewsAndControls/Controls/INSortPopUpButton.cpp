/*
 * Builds the menu from the offered key paths plus two direction entries, and keeps the chosen key
 * path and direction. It mirrors the choice in the checkmarks and the button text, and stores it
 * under the user-defaults key. Entries are told apart by their data: a string for a key path, a
 * bool for a direction. Because setupMenu makes new, unchecked entries, refreshMenuState has to
 * run after it.
 */
#include "ViewsAndControls/Controls/INSortPopUpButton.h"

#include "Additions/UserDefaultsAdditions.h"
#include "Platform/Foundation/StringTables.h"

#include <QMenu>

namespace {
// What an entry stands for: a key path (a string) or a direction (a bool).
bool isDirectionEntry(const QAction *action)
{
    // Direction entries hold a bool; key path entries hold a string.
    return action->data().typeId() == QMetaType::Bool;
}
} // namespace

INSortPopUpButton::INSortPopUpButton(QWidget *parent, UserDefaults *defaults)
    : QToolButton(parent)
    , m_defaults(defaults)
{
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The button owns the menu; with no key paths offered yet, it holds just the two direction
    // entries.
    setMenu(new QMenu(this));
    setupMenu();
}

UserDefaults &INSortPopUpButton::defaults() const
{
    return m_defaults ? *m_defaults : UserDefaults::standard();
}

void INSortPopUpButton::setUserDefaultsKey(const QString &key)
{
    m_userDefaultsKey = key;
    // Cleared first, so a choice made under the old key does not carry over when the new key has
    // nothing stored and no key paths are offered.
    m_selectedKeyPath.clear();
    m_ascending = true;
    takeStoredChoice();
    refreshMenuState();
}

void INSortPopUpButton::setAvailableSortDescriptorKeyPaths(const QStringList &keyPaths)
{
    m_keyPaths = keyPaths;
    // An empty list keeps the current choice. Otherwise, for example, offering "date" and "total"
    // while "name" is chosen and "total" is stored selects "total".
    if (!keyPaths.isEmpty() && !keyPaths.contains(m_selectedKeyPath))
        takeStoredChoice();
    setupMenu();
    refreshMenuState();
}

std::optional<SortDescriptor> INSortPopUpButton::sortDescriptor() const
{
    if (m_selectedKeyPath.isEmpty())
        return std::nullopt;
    // Built through the stored form so the descriptor matches what the persistence would read
    // back.
    return UserDefaultsAdditions::sortDescriptorFromStoredForm(
        QVariantMap{{QStringLiteral("keyPath"), m_selectedKeyPath}, {QStringLiteral("ascending"), m_ascending}});
}

QString INSortPopUpButton::titleForKeyPath(const QString &keyPath)
{
    return localizedAppString(StringTables::shared().localizedString(keyPath, QStringLiteral("Internal")));
}

void INSortPopUpButton::setupMenu()
{
    QMenu *entries = menu();
    // Entries the menu owns are deleted here, and their triggered connections go with them.
    entries->clear();
    for (const QString &keyPath : std::as_const(m_keyPaths)) {
        QAction *entry = entries->addAction(titleForKeyPath(keyPath));
        entry->setData(keyPath);
    }
    entries->addSeparator();
    entries->addAction(localizedAppString(QStringLiteral("Ascending")))->setData(true);
    entries->addAction(localizedAppString(QStringLiteral("Descending")))->setData(false);
    for (QAction *entry : entries->actions()) {
        if (entry->isSeparator())
            continue;
        entry->setCheckable(true);
        // Each entry passes itself, so one handler serves both key path and direction entries.
        connect(entry, &QAction::triggered, this, [this, entry] { takeSortDescriptorFromAction(entry); });
    }
}

void INSortPopUpButton::refreshMenuState()
{
    QString title;
    for (QAction *entry : menu()->actions()) {
        if (entry->isSeparator())
            continue;
        if (isDirectionEntry(entry)) {
            // Only the direction entry that matches m_ascending stays checked.
            entry->setChecked(entry->data().toBool() == m_ascending);
        } else {
            const bool selected = entry->data().toString() == m_selectedKeyPath;
            entry->setChecked(selected);
            if (selected)
                title = entry->text();
        }
    }
    // When no entry matches the chosen key path, for example an empty one, the button text is
    // cleared.
    setText(title);
}

void INSortPopUpButton::takeSortDescriptorFromAction(QAction *action)
{
    if (isDirectionEntry(action))
        m_ascending = action->data().toBool();
    else
        m_selectedKeyPath = action->data().toString();
    // The choice is shown and stored before the signal, so an owner that reacts reads the stored
    // choice.
    refreshMenuState();
    saveInUserDefaults();
    emit sortDescriptorChosen();
}

void INSortPopUpButton::saveInUserDefaults()
{
    // Nothing is stored until there is both a key and a chosen key path.
    if (m_userDefaultsKey.isEmpty() || m_selectedKeyPath.isEmpty())
        return;
    UserDefaultsAdditions::setSortDescriptor(defaults(), sortDescriptor(), m_userDefaultsKey);
}

void INSortPopUpButton::takeStoredChoice()
{
    const std::optional<SortDescriptor> stored = UserDefaultsAdditions::sortDescriptorForKey(defaults(), m_userDefaultsKey);
    // Before any key path is offered a stored one is taken as it stands. Once they are, the list sorts by
    // the first offered unless the stored one is among them, and the button must show which.
    if (stored && (m_keyPaths.isEmpty() || m_keyPaths.contains(stored->keyPath()))) {
        m_selectedKeyPath = stored->keyPath();
        m_ascending = stored->ascending();
    } else if (!m_keyPaths.isEmpty()) {
        m_selectedKeyPath = m_keyPaths.first();
        m_ascending = true;
    }
}
