/*
 * Fills a menu with placeholder entries. populateMenu puts a separator above the menu's first
 * action and passes the catalogue's items for the delegate's scopes to addItems, which walks
 * groups recursively. A placeholder entry holds only a guarded pointer to the view, so choosing it
 * after the view is gone inserts nothing.
 */
#include "ViewsAndControls/Placeholders/ILPlaceholderTextViewDelegate.h"

#include "Platform/Foundation/StringTables.h"
#include "ViewsAndControls/Controls/Icons.h"
#include "ViewsAndControls/Placeholders/ILPlaceholderTextView.h"

#include <QMenu>
#include <QPointer>

namespace {

// Each item is inserted before `before`, so the items keep their list order above it. A null
// `before` appends instead, which is how submenus are filled.
void addItems(QMenu &menu, QAction *before, const QList<ILPlaceholderMenuItem> &items, ILPlaceholderTextView &view)
{
    // The guarded pointer becomes null when the view is destroyed. An action triggered after that
    // does nothing.
    QPointer<ILPlaceholderTextView> target(&view);
    for (const ILPlaceholderMenuItem &item : items) {
        switch (item.kind) {
        case ILPlaceholderMenuItem::Kind::Title: {
            auto *title = new QAction(item.title, &menu);
            // A disabled action serves as a heading that cannot be chosen.
            title->setEnabled(false);
            menu.insertAction(before, title);
            break;
        }
        case ILPlaceholderMenuItem::Kind::Group: {
            auto *submenu = new QMenu(item.title, &menu);
            submenu->setIcon(Icons::icon(item.imageName));
            addItems(*submenu, nullptr, item.submenu, view);
            menu.insertMenu(before, submenu);
            break;
        }
        case ILPlaceholderMenuItem::Kind::Placeholder: {
            // The token's title names the placeholder; its full path is the tool tip.
            auto *action = new QAction(item.placeholder->localizedTitle(), &menu);
            action->setToolTip(item.toolTip);
            // The lambda keeps its own reference, so the placeholder lives as long as the
            // connection does.
            const std::shared_ptr<ILPlaceholder> placeholder = item.placeholder;
            QObject::connect(action, &QAction::triggered, &view, [target, placeholder] {
                if (target)
                    target->insertPlaceholder(*placeholder);
            });
            menu.insertAction(before, action);
            break;
        }
        }
    }
    // Qt menus hide action tool tips by default. Without this line, the placeholder paths would
    // not show.
    menu.setToolTipsVisible(true);
}

} // namespace

void ILPlaceholderTextViewDelegate::populateMenu(QMenu &menu, ILPlaceholderTextView &view) const
{
    // value(0) gives null on an empty menu. The separator is then appended, and the items go above
    // it.
    QAction *first = menu.actions().value(0);
    QAction *separator = first ? menu.insertSeparator(first) : menu.addSeparator();
    QList<ILPlaceholderMenuItem> items;
    if (m_catalog) {
        items = m_catalog->menuItemsForScopes(m_scopes);
    } else {
        // Without a catalogue, the menu offers only the title entry.
        ILPlaceholderMenuItem title;
        title.title = localizedAppString(ILPlaceholderCatalog::kMenuTitle);
        items.append(title);
    }
    addItems(menu, separator, items, view);
}
