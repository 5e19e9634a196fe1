// Lets the user hide and show the columns of a table: the table's header gets a context menu with one
// checkable entry per column, titled as the column's header and checked while it is visible.
// A child of the header it manages; main thread only.
#pragma once

#include <QObject>
#include <QPointer>

class QHeaderView;
class QMenu;

class UserManagedColumns : public QObject
{
    Q_OBJECT

public:
    explicit UserManagedColumns(QHeaderView *header);

    // The menu as it is now, built anew (the caller owns it).
    QMenu *makeMenu() const;
    void toggleColumn(int section);

private:
    QPointer<QHeaderView> m_header;
};
