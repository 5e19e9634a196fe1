// Localises a form once it is set up: every text a user reads in a widget tree (window titles, labels,
// buttons, placeholders, tool tips, menus and their actions, tabs, group boxes, combo box items, item
// widget headers, the null placeholders and display patterns of bindings) is looked up in the string tables with "$AppName"
// replaced, so that forms are written once, in English. Main thread only.
//
//     ui.setupUi(this);
//     InterfaceLocalizer().localize(this);
#pragma once

#include "Platform/Foundation/StringTables.h"

#include <QSet>
#include <QString>

#include <optional>

class Binder;
class QAction;
class QObject;
class QWidget;

class InterfaceLocalizer
{
public:
    explicit InterfaceLocalizer(const StringTables &tables = StringTables::shared(),
                                QString table = QString::fromLatin1(StringTables::kDefaultTable));

    // Walks the object and everything below it. Each object's texts are localised once per call.
    void localize(QObject *root) const;

    // The text for `text`: the table's entry, or the text itself when there is none, with every "$AppName"
    // replaced by the application's name. Nothing for empty text, which is left alone.
    std::optional<QString> localizedString(const QString &text) const;

private:
    void walk(QObject *object, QSet<QObject *> &seen) const;
    void localizeAction(QAction *action, QSet<QObject *> &seen) const;
    void localizeBinder(Binder *binder) const;
    void localizeWidget(QWidget *widget, QSet<QObject *> &seen) const;
    // Reads a text with `get`, and sets its localisation with `set` when there is one.
    template<class Get, class Set> void localizeText(Get get, Set set) const
    {
        if (const std::optional<QString> text = localizedString(get()))
            set(*text);
    }

    const StringTables &m_tables;
    QString m_table;
};
