// The start window's databases as an item model: one row per known database with its name, the database
// icon, its path as tool tip, and whether it opens at start-up. Follows the local manager's list.
// Main thread only.
#pragma once

#include <QAbstractListModel>
#include <QIcon>

class INDBLocalManager;
class INDBLocationCoordinator;
class INDocumentController;

class INDBListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { PathRole = Qt::UserRole + 1, OpensOnStartUpRole };

    INDBListModel(INDBLocalManager &manager, INDocumentController &controller, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    INDBLocationCoordinator *bundleAt(int row) const;
    // The image that stands for a database ("ambreldb").
    static QIcon databaseIcon();

private:
    INDBLocalManager &m_manager;
    INDocumentController &m_controller;
};
