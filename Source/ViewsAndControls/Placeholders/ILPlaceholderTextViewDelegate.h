// What the placeholder text view and field share: the catalogue and the scopes where their text will be
// used, which choose the placeholders their menus offer. Fills a menu (the context menu, the add
// button's) with the catalogue's groups; choosing a placeholder inserts it into the view. Main thread only.
#pragma once

#include "Layout/Placeholders/ILPlaceholderCatalog.h"

#include <QStringList>

#include <memory>

class ILPlaceholderTextView;
class QMenu;

class ILPlaceholderTextViewDelegate
{
public:
    const std::shared_ptr<ILPlaceholderCatalog> &placeholderCatalog() const { return m_catalog; }
    void setPlaceholderCatalog(std::shared_ptr<ILPlaceholderCatalog> catalog) { m_catalog = std::move(catalog); }
    const QStringList &scopes() const { return m_scopes; }
    void setScopes(const QStringList &scopes) { m_scopes = scopes; }

    // Puts at the top of `menu` the disabled title "Placeholders", one submenu per group of the scopes
    // and a separator above what the menu held. Without a catalogue: only the title and the separator.
    void populateMenu(QMenu &menu, ILPlaceholderTextView &view) const;

private:
    std::shared_ptr<ILPlaceholderCatalog> m_catalog;
    QStringList m_scopes;
};
