// The sidebar's outline: section headers as group rows, nodes with their image, title and count, and
// the expanded nodes remembered per database (under the database's file path in the user defaults, as
// the identifiers of the expanded nodes). A press on any row tells `rowPressed`, so that a click on the
// selected node applies it again. Main thread only.
#pragma once

#include <QSet>
#include <QString>
#include <QTreeView>

class UserDefaults;

class INSidebarOutlineView : public QTreeView
{
    Q_OBJECT

public:
    explicit INSidebarOutlineView(QWidget *parent = nullptr);

    // The user-defaults key of the expansion state (the database's path); empty keeps nothing.
    const QString &path() const { return m_path; }
    void setPath(const QString &path) { m_path = path; }
    // Borrowed; null means the standard defaults.
    void setUserDefaults(UserDefaults *defaults) { m_defaults = defaults; }

    // Expands the nodes saved as expanded and collapses the others; with nothing saved, expands all.
    void expandSavedItems();
    // Saves the expanded nodes when they differ from those saved (nothing is written otherwise).
    void saveExpandedItems();

signals:
    void rowPressed(const QModelIndex &index);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    UserDefaults &defaults() const;
    // The identifiers of the nodes saved as expanded.
    QSet<QString> savedItems() const;

    QString m_path;
    UserDefaults *m_defaults = nullptr;
};
