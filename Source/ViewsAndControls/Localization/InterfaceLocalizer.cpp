/*
 * Localises a widget tree in one depth-first walk over QObject children, adding the actions of
 * widgets and menus, action menus and tab pages. Each object goes to the action, widget or binding
 * handler, and every text takes the same path: read it, look it up with localizedString, and set
 * it only when a result comes back. The seen set spans one localize call, so an object reached by
 * several routes, such as an action in both a menu and a tool bar, is translated once; a second
 * pass would look up the already translated text.
 */
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"

#include "ViewsAndControls/Bindings/Binder.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBox>
#include <QToolButton>
#include <QTreeWidget>

InterfaceLocalizer::InterfaceLocalizer(const StringTables &tables, QString table)
    : m_tables(tables)
    , m_table(std::move(table))
{ }

void InterfaceLocalizer::localize(QObject *root) const
{
    QSet<QObject *> seen;
    walk(root, seen);
}

std::optional<QString> InterfaceLocalizer::localizedString(const QString &text) const
{
    // Returning nothing instead of an empty string keeps empty texts from ever being set.
    if (text.isEmpty())
        return std::nullopt;
    QString localized = m_tables.localizedString(text, m_table);
    // Also a text without a table entry gets the application's name: "$AppName" must never reach a user.
    localized.replace(QLatin1String("$AppName"), StringTables::applicationName());
    return localized;
}

void InterfaceLocalizer::walk(QObject *object, QSet<QObject *> &seen) const
{
    // Null arrives here from localizeAction for an action without a menu.
    if (!object || seen.contains(object))
        return;
    seen.insert(object);
    // At most one handler runs per object; its children are walked afterwards in every case.
    if (auto *action = qobject_cast<QAction *>(object))
        localizeAction(action, seen);
    else if (auto *widget = qobject_cast<QWidget *>(object))
        localizeWidget(widget, seen);
    else if (auto *binder = qobject_cast<Binder *>(object))
        localizeBinder(binder);
    for (QObject *child : object->children())
        walk(child, seen);
}

void InterfaceLocalizer::localizeBinder(Binder *binder) const
{
    localizeText([&] { return binder->nullPlaceholder(); }, [&](const QString &t) { binder->setNullPlaceholder(t); });
    localizeText([&] { return binder->displayPattern(); }, [&](const QString &t) { binder->setDisplayPattern(t); });
}

void InterfaceLocalizer::localizeAction(QAction *action, QSet<QObject *> &seen) const
{
    if (action->isSeparator())
        return;
    // A tool tip that was never set follows the text; setting it would freeze the untranslated text.
    const bool ownToolTip = action->toolTip() != QString(action->text()).remove(QLatin1String("...")).remove(QLatin1Char('&'));
    localizeText([&] { return action->text(); }, [&](const QString &t) { action->setText(t); });
    if (ownToolTip)
        localizeText([&] { return action->toolTip(); }, [&](const QString &t) { action->setToolTip(t); });
    // An action with a submenu leads on to that menu and its actions.
    walk(action->menu(), seen);
}

void InterfaceLocalizer::localizeWidget(QWidget *widget, QSet<QObject *> &seen) const
{
    // Every widget's tool tip is localised, but the window title only on top-level windows.
    localizeText([&] { return widget->toolTip(); }, [&](const QString &t) { widget->setToolTip(t); });
    if (widget->isWindow())
        localizeText([&] { return widget->windowTitle(); }, [&](const QString &t) { widget->setWindowTitle(t); });

    if (auto *menu = qobject_cast<QMenu *>(widget)) {
        localizeText([&] { return menu->title(); }, [&](const QString &t) { menu->setTitle(t); });
    } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        // A button that shows only its image keeps its text (it names the button for accessibility).
        auto *toolButton = qobject_cast<QToolButton *>(button);
        // A tool button with a default action gets its text from that action, which is localised
        // as an action when the walk reaches it, so the button's own text is left alone.
        const bool imageOnly = toolButton && toolButton->toolButtonStyle() == Qt::ToolButtonIconOnly;
        if (!imageOnly && !(toolButton && toolButton->defaultAction()))
            localizeText([&] { return button->text(); }, [&](const QString &t) { button->setText(t); });
    } else if (auto *label = qobject_cast<QLabel *>(widget)) {
        localizeText([&] { return label->text(); }, [&](const QString &t) { label->setText(t); });
    } else if (auto *field = qobject_cast<QLineEdit *>(widget)) {
        localizeText([&] { return field->text(); }, [&](const QString &t) { field->setText(t); });
        localizeText([&] { return field->placeholderText(); }, [&](const QString &t) { field->setPlaceholderText(t); });
    } else if (auto *box = qobject_cast<QGroupBox *>(widget)) {
        localizeText([&] { return box->title(); }, [&](const QString &t) { box->setTitle(t); });
    } else if (auto *tabs = qobject_cast<QTabWidget *>(widget)) {
        for (int i = 0; i < tabs->count(); ++i) {
            // Each page is walked here and again among the children; the seen set turns the second
            // visit into a no-op.
            walk(tabs->widget(i), seen);
            localizeText([&] { return tabs->tabText(i); }, [&](const QString &t) { tabs->setTabText(i, t); });
            localizeText([&] { return tabs->tabToolTip(i); }, [&](const QString &t) { tabs->setTabToolTip(i, t); });
        }
    } else if (auto *toolBox = qobject_cast<QToolBox *>(widget)) {
        for (int i = 0; i < toolBox->count(); ++i)
            localizeText([&] { return toolBox->itemText(i); }, [&](const QString &t) { toolBox->setItemText(i, t); });
    } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        for (int i = 0; i < combo->count(); ++i)
            localizeText([&] { return combo->itemText(i); }, [&](const QString &t) { combo->setItemText(i, t); });
    } else if (auto *table = qobject_cast<QTableWidget *>(widget)) {
        for (int i = 0; i < table->columnCount(); ++i) {
            // A column with no header item has nothing to translate.
            if (QTableWidgetItem *item = table->horizontalHeaderItem(i))
                localizeText([&] { return item->text(); }, [&](const QString &t) { item->setText(t); });
        }
    } else if (auto *tree = qobject_cast<QTreeWidget *>(widget)) {
        QTreeWidgetItem *header = tree->headerItem();
        // The loop ends at once when the tree has no header item.
        for (int i = 0; header && i < header->columnCount(); ++i)
            localizeText([&] { return header->text(i); }, [&](const QString &t) { header->setText(i, t); });
    }

    // Menu bars, tool bars, menus and context menus hold their entries as actions.
    for (QAction *action : widget->actions())
        walk(action, seen);
}
