/*
 * Gives a header view a context menu for hiding and showing its sections. Each request builds a
 * fresh menu with makeMenu, and the menu deletes itself on close. Choosing an entry flips the
 * hidden state of the section that the entry was built for.
 */
#include "ViewsAndControls/Controls/UserManagedColumns.h"

#include <QHeaderView>
#include <QMenu>

UserManagedColumns::UserManagedColumns(QHeaderView *header)
    : QObject(header)
    , m_header(header)
{
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QHeaderView::customContextMenuRequested, this, [this](const QPoint &position) {
        QMenu *menu = makeMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_header->mapToGlobal(position));
    });
}

QMenu *UserManagedColumns::makeMenu() const
{
    auto *menu = new QMenu(m_header);
    QAbstractItemModel *model = m_header->model();
    // A horizontal header lists the model's columns and a vertical one its rows. Without a model
    // the menu has no entries.
    const int count = model ? (m_header->orientation() == Qt::Horizontal ? model->columnCount() : model->rowCount()) : 0;
    for (int logical = 0; logical < count; ++logical) {
        // Entries follow the order the user sees the columns in.
        const int section = m_header->logicalIndex(logical);
        QAction *entry = menu->addAction(model->headerData(section, m_header->orientation()).toString());
        entry->setCheckable(true);
        entry->setChecked(!m_header->isSectionHidden(section));
        entry->setData(section);
        connect(entry, &QAction::triggered, this, [this, section] { const_cast<UserManagedColumns *>(this)->toggleColumn(section); });
    }
    return menu;
}

void UserManagedColumns::toggleColumn(int section)
{
    m_header->setSectionHidden(section, !m_header->isSectionHidden(section));
}
