#include "Workbench/Sidebar/SidebarWidth.h"

#include "Workbench/Sidebar/INSidebarOutlineView.h"

#include <QEvent>
#include <QResizeEvent>
#include <QSplitter>
#include <QTimer>

#include <algorithm>

SidebarWidth::SidebarWidth(QSplitter *split, INSidebarOutlineView *outline, int least, int most, QObject *parent)
    : QObject(parent)
    , m_split(split)
    , m_outline(outline)
    , m_rowsChanged(new QTimer(this))
    , m_least(least)
    , m_most(most)
{
    // Counts that come one by one widen the sidebar once.
    m_rowsChanged->setSingleShot(true);
    m_rowsChanged->setInterval(0);
    connect(m_rowsChanged, &QTimer::timeout, this, &SidebarWidth::fit);
    split->installEventFilter(this);
    if (split->count() > 0) {
        m_pane = split->widget(0);
        m_pane->installEventFilter(this);
    }
    // Only a drag moves the divider with this signal; the widths set here do not send it.
    connect(split, &QSplitter::splitterMoved, this, [this](int, int index) {
        if (index == 1)
            m_chosen = true;
    });
    if (QAbstractItemModel *rows = outline->model()) {
        const auto changed = [this] { m_rowsChanged->start(); };
        connect(rows, &QAbstractItemModel::dataChanged, this, changed);
        connect(rows, &QAbstractItemModel::rowsInserted, this, changed);
        connect(rows, &QAbstractItemModel::layoutChanged, this, changed);
        connect(rows, &QAbstractItemModel::modelReset, this, changed);
        connect(outline, &QTreeView::expanded, this, changed);
    }
}

void SidebarWidth::fit()
{
    // A sidebar not laid out yet has no frame to go by: it is sized when it shows.
    if (m_chosen || !m_split || !m_outline || m_split->count() < 2 || !m_outline->isVisible())
        return;
    QList<int> sizes = m_split->sizes();
    const int room = sizes.at(0) + sizes.at(1);
    // A collapsed sidebar stays so.
    if (sizes.at(0) == 0 || room <= 0)
        return;
    // Whatever stands between the pane's edge and the rows: frames, margins, the scroll bar.
    const int around = std::max(0, m_split->widget(0)->width() - m_outline->viewport()->width());
    const int wanted = std::clamp(m_outline->wholeWidth() + around, m_least, m_most);
    if (wanted <= sizes.at(0))
        return;
    sizes[0] = std::min(wanted, room);
    sizes[1] = room - sizes[0];
    m_split->setSizes(sizes);
}

bool SidebarWidth::eventFilter(QObject *watched, QEvent *event)
{
    // By the event alone: the split view sends others while it is destroyed, when it is no longer one.
    if (event->type() == QEvent::Show && watched == m_split)
        QTimer::singleShot(0, this, &SidebarWidth::fit);
    else if (event->type() == QEvent::Resize && watched == m_pane)
        emit widthChanged(static_cast<QResizeEvent *>(event)->size().width());
    return QObject::eventFilter(watched, event);
}
