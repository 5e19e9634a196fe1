// One entry of a placeholder menu as the catalogue describes it: the disabled title "Placeholders", a
// group with its submenu, or a placeholder that the menu inserts. The text views turn these into real
// menus. A plain value; any thread.
#pragma once

#include <QList>
#include <QString>

#include <memory>

class ILPlaceholder;

struct ILPlaceholderMenuItem
{
    enum class Kind { Title, Group, Placeholder };

    Kind kind = Kind::Title;
    QString title; // the title item's and a group's (localised) text; empty for placeholders
    QString imageName; // "NSSmartBadgeTemplate" for groups
    QString toolTip; // a placeholder's full path
    // The placeholder to insert: a copy of the catalogue's, carrying the binding's object key path.
    std::shared_ptr<ILPlaceholder> placeholder;
    QList<ILPlaceholderMenuItem> submenu;

    bool isEnabled() const { return kind != Kind::Title; }
};
