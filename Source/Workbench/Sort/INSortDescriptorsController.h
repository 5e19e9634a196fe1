// Drives a pull-down button that chooses a key path and a direction: the menu lists the key paths
// (localised), then "Ascending" and "Descending", with the current ones checked; the button's title is
// the current key's. The order starts from the record kept under userDefaultsKey and each choice is kept
// there again. Not owned by the button; main thread only.
#pragma once

#include "Platform/Predicates/SortDescriptor.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QToolButton>

#include <optional>

class QAction;
class UserDefaults;

class INSortDescriptorsController : public QObject
{
    Q_OBJECT

public:
    // `defaults` is borrowed; null means the standard user defaults.
    explicit INSortDescriptorsController(UserDefaults *defaults = nullptr, QObject *parent = nullptr);

    // The order kept under the key: its key path and direction, natural order for "nr"; none when
    // nothing usable is kept.
    static std::optional<SortDescriptor> sortDescriptorFromUserDefaultsForKey(const UserDefaults &defaults,
                                                                              const QString &key);

    const QString &userDefaultsKey() const { return m_userDefaultsKey; }
    void setUserDefaultsKey(const QString &key) { m_userDefaultsKey = key; }
    const QStringList &availableSortDescriptorKeyPaths() const { return m_keyPaths; }
    void setAvailableSortDescriptorKeyPaths(const QStringList &keyPaths) { m_keyPaths = keyPaths; }
    QToolButton *popUpButton() const { return m_popUpButton; }
    void setPopUpButton(QToolButton *button) { m_popUpButton = button; }

    const std::optional<SortDescriptor> &sortDescriptor() const { return m_sortDescriptor; }
    void setSortDescriptor(const std::optional<SortDescriptor> &descriptor);
    // The descriptor alone, or none.
    QList<SortDescriptor> sortDescriptors() const;
    QString selectedKeyPath() const;

    void loadFromUserDefaults();
    void reloadSortPopUpButtonMenu();
    // A chosen entry: a key path keeps the direction, a direction keeps the key; the comparison stays.
    void takeSortDescriptorFromPopUpButton(QAction *chosen);

signals:
    void sortDescriptorChanged();

private:
    UserDefaults &defaults() const;

    UserDefaults *m_defaults;
    QString m_userDefaultsKey;
    QStringList m_keyPaths;
    QPointer<QToolButton> m_popUpButton;
    std::optional<SortDescriptor> m_sortDescriptor;
};
