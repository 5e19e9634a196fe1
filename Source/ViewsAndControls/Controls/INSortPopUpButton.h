// A button whose menu chooses how a list is sorted: one entry per key path it offers (titled from the
// "Internal" string table), then "Ascending" and "Descending". The choice is kept in the user defaults
// under the button's key, as the record the sort-descriptor persistence reads; after each choice the
// button says so (sortDescriptorChosen), and its owner reads sortDescriptor(). Main thread only.
//
// Set the user-defaults key first, then the key paths.
#pragma once

#include "Platform/Predicates/SortDescriptor.h"

#include <QStringList>
#include <QToolButton>

#include <optional>

class QAction;
class UserDefaults;

class INSortPopUpButton : public QToolButton
{
    Q_OBJECT

public:
    // `defaults` is borrowed; null means the standard user defaults.
    explicit INSortPopUpButton(QWidget *parent = nullptr, UserDefaults *defaults = nullptr);

    // The store the choice is kept in (borrowed; null: the standard user defaults). Set it before the key.
    void setUserDefaults(UserDefaults *defaults) { m_defaults = defaults; }
    const QString &userDefaultsKey() const { return m_userDefaultsKey; }
    // Takes the choice stored under the key and shows it; without one, or with one no longer offered,
    // the first key path offered, ascending.
    void setUserDefaultsKey(const QString &key);
    const QStringList &availableSortDescriptorKeyPaths() const { return m_keyPaths; }
    // Offers these key paths; when the chosen one is not among them, the stored one is chosen if it is,
    // else the first.
    void setAvailableSortDescriptorKeyPaths(const QStringList &keyPaths);

    const QString &selectedSortDescriptorKeyPath() const { return m_selectedKeyPath; }
    bool ascending() const { return m_ascending; }
    // The chosen order ("nr" in natural order); nothing without a chosen key path.
    std::optional<SortDescriptor> sortDescriptor() const;

    // The title of a key path's entry.
    static QString titleForKeyPath(const QString &keyPath);

    // What choosing an entry does: a key path entry chooses its key path, a direction entry the direction;
    // then the choice is shown, stored and announced.
    void takeSortDescriptorFromAction(QAction *action);

signals:
    void sortDescriptorChosen();

private:
    void setupMenu();
    void refreshMenuState();
    void saveInUserDefaults();
    // The stored choice when it is offered, else the first key path offered, ascending.
    void takeStoredChoice();
    UserDefaults &defaults() const;

    UserDefaults *m_defaults;
    QString m_userDefaultsKey;
    QStringList m_keyPaths;
    QString m_selectedKeyPath;
    bool m_ascending = true;
};
