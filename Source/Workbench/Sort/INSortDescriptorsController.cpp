/*
 * Keeps at most one sort order and mirrors it in a pull-down menu. loadFromUserDefaults reads the
 * stored record into m_sortDescriptor. reloadSortPopUpButtonMenu rebuilds the button's menu from
 * m_keyPaths and checks the current key and direction. Each triggered entry goes to
 * takeSortDescriptorFromPopUpButton, which changes one half of the order, writes it back under
 * m_userDefaultsKey when that key is set, and moves the checks. The setters for key paths and
 * button only store them, so the menu must be rebuilt after either changes.
 */
#include "Workbench/Sort/INSortDescriptorsController.h"

#include "Additions/UserDefaultsAdditions.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/Foundation/UserDefaults.h"
#include "ViewsAndControls/Controls/MenuAdditions.h"

#include <QAction>
#include <QMenu>

INSortDescriptorsController::INSortDescriptorsController(UserDefaults *defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
{
}

UserDefaults &INSortDescriptorsController::defaults() const
{
    // A borrowed object is used when one was given; otherwise each call resolves the standard
    // defaults again.
    return m_defaults ? *m_defaults : UserDefaults::standard();
}

std::optional<SortDescriptor> INSortDescriptorsController::sortDescriptorFromUserDefaultsForKey(const UserDefaults &defaults,
                                                                                                const QString &key)
{
    const std::optional<SortDescriptor> stored = UserDefaultsAdditions::sortDescriptorForKey(defaults, key);
    if (!stored)
        return std::nullopt;
    // Only the key path and direction of the stored record are kept, and the comparison is chosen
    // from the path alone: "nr" sorts naturally, every other path by plain compare.
    const bool natural = stored->keyPath() == QLatin1String("nr");
    return SortDescriptor(stored->keyPath(), stored->ascending(),
                          natural ? SortDescriptor::Comparison::Natural : SortDescriptor::Comparison::Compare);
}

void INSortDescriptorsController::setSortDescriptor(const std::optional<SortDescriptor> &descriptor)
{
    m_sortDescriptor = descriptor;
    // Emitted on every call, also when the new descriptor equals the old one.
    emit sortDescriptorChanged();
}

QList<SortDescriptor> INSortDescriptorsController::sortDescriptors() const
{
    return m_sortDescriptor ? QList<SortDescriptor>{ *m_sortDescriptor } : QList<SortDescriptor>();
}

QString INSortDescriptorsController::selectedKeyPath() const
{
    return m_sortDescriptor ? m_sortDescriptor->keyPath() : QString();
}

void INSortDescriptorsController::loadFromUserDefaults()
{
    setSortDescriptor(sortDescriptorFromUserDefaultsForKey(defaults(), m_userDefaultsKey));
}

void INSortDescriptorsController::reloadSortPopUpButtonMenu()
{
    if (!m_popUpButton)
        return;
    // Without a descriptor the menu shows the first key path as ascending; with no key paths
    // value(0) is an empty string and there is no key entry to check.
    const QString key = m_sortDescriptor ? m_sortDescriptor->keyPath() : m_keyPaths.value(0);
    const bool ascending = m_sortDescriptor ? m_sortDescriptor->ascending() : true;
    QMenu *menu = m_popUpButton->menu();
    if (!menu) {
        menu = new QMenu(m_popUpButton);
        m_popUpButton->setMenu(menu);
        m_popUpButton->setPopupMode(QToolButton::InstantPopup);
    }
    // clear() drops the old entries together with their connections, so a reload never doubles
    // them.
    menu->clear();
    const StringTables &tables = StringTables::shared();
    const auto addEntry = [this, menu](const QString &title, const QVariant &represented) {
        QAction *entry = menu->addAction(title);
        entry->setCheckable(true);
        entry->setData(represented);
        // Each entry carries either its key path (a string) or its direction (a bool) as data;
        // takeSortDescriptorFromPopUpButton tells the two kinds apart by that type.
        connect(entry, &QAction::triggered, this, [this, entry] { takeSortDescriptorFromPopUpButton(entry); });
    };
    for (const QString &keyPath : std::as_const(m_keyPaths))
        addEntry(tables.localizedString(keyPath), keyPath);
    menu->addSeparator();
    addEntry(localizedAppString(QStringLiteral("Ascending")), true);
    addEntry(localizedAppString(QStringLiteral("Descending")), false);
    m_popUpButton->setText(tables.localizedString(key));
    // These two calls check the key entry and the direction entry, each found by matching its
    // data.
    MenuAdditions::setStateForActionWithRepresentedObject(menu, true, key);
    MenuAdditions::setStateForActionWithRepresentedObject(menu, true, ascending);
}

void INSortDescriptorsController::takeSortDescriptorFromPopUpButton(QAction *chosen)
{
    if (!chosen)
        return;
    const QVariant represented = chosen->data();
    // The order starts from the current one (or the first key, ascending), so a choice replaces
    // only the key or only the direction.
    QString key = m_sortDescriptor ? m_sortDescriptor->keyPath() : m_keyPaths.value(0);
    bool ascending = m_sortDescriptor ? m_sortDescriptor->ascending() : true;
    const SortDescriptor::Comparison comparison
        = m_sortDescriptor ? m_sortDescriptor->comparison() : SortDescriptor::Comparison::Compare;
    QMenu *menu = m_popUpButton ? m_popUpButton->menu() : nullptr;
    // Example: with "date" descending, choosing "name" gives "name" descending, and choosing
    // Ascending after that gives "name" ascending.
    if (represented.typeId() == QMetaType::QString) {
        // The old check is cleared before the value changes, because the entry is found by the old
        // value.
        if (menu)
            MenuAdditions::setStateForActionWithRepresentedObject(menu, false, key);
        key = represented.toString();
        if (m_popUpButton)
            m_popUpButton->setText(chosen->text());
    } else {
        if (menu)
            MenuAdditions::setStateForActionWithRepresentedObject(menu, false, ascending);
        ascending = represented.toBool();
    }
    setSortDescriptor(SortDescriptor(key, ascending, comparison));
    // With no defaults key set, the choice lasts only in memory.
    if (!m_userDefaultsKey.isEmpty())
        UserDefaultsAdditions::setSortDescriptor(defaults(), m_sortDescriptor, m_userDefaultsKey);
    if (menu)
        MenuAdditions::setStateForActionWithRepresentedObject(menu, true, represented);
}
