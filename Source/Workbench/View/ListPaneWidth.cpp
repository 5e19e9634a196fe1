#include "Workbench/View/ListPaneWidth.h"

#include "Workbench/Content/ListColumnWidths.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QSplitter>
#include <QTableView>
#include <QTimer>

#include <algorithm>

ListPaneWidth::ListPaneWidth(QSplitter *split, int leastListWidth, int firstDetailWidth, QObject *parent)
    : QObject(parent)
    , m_split(split)
    , m_rowsChanged(new QTimer(this))
    , m_leastListWidth(leastListWidth)
    , m_firstDetailWidth(firstDetailWidth)
{
    // Rows that come in several steps (a page, then the rest) size the list once.
    m_rowsChanged->setSingleShot(true);
    m_rowsChanged->setInterval(0);
    connect(m_rowsChanged, &QTimer::timeout, this, [this] { fit(false); });
    split->installEventFilter(this);
    // Only a drag moves the divider with this signal; the widths set here do not send it.
    connect(split, &QSplitter::splitterMoved, this, [this](int, int index) {
        if (index == 1)
            m_chosen = true;
    });
}

int ListPaneWidth::listWidth(int room, int leastListWidth, int firstDetailWidth, int wanted)
{
    const int share = (room - leastListWidth - firstDetailWidth) / 2;
    return std::max(leastListWidth, std::min(wanted, leastListWidth + share));
}

void ListPaneWidth::setList(QTableView *list)
{
    for (const QMetaObject::Connection &connection : std::as_const(m_listConnections))
        disconnect(connection);
    m_listConnections.clear();
    m_list = list;
    if (list && list->model()) {
        const QAbstractItemModel *rows = list->model();
        const auto changed = [this] { m_rowsChanged->start(); };
        m_listConnections = { connect(rows, &QAbstractItemModel::modelReset, this, changed),
                              connect(rows, &QAbstractItemModel::layoutChanged, this, changed),
                              connect(rows, &QAbstractItemModel::rowsInserted, this, changed) };
    }
    fit();
}

int ListPaneWidth::wantedWidth() const
{
    if (!m_list || !m_list->model() || !m_split || m_split->count() < 2)
        return m_leastListWidth;
    // Whatever stands between the pane's edge and the rows: frames, margins, the scroll bar.
    const int around = std::max(0, m_split->widget(0)->width() - m_list->viewport()->width());
    return ListColumnWidths::wholeWidth(*m_list) + around;
}

void ListPaneWidth::fit(bool mayNarrow)
{
    // A list not laid out yet has no width to go by: it is sized when it shows.
    if (m_chosen || !m_split || m_split->count() < 2 || (m_list && !m_list->isVisible()))
        return;
    QList<int> sizes = m_split->sizes();
    // On a resize the split view is already as wide as it is to be, its panes not yet.
    const int room = m_split->contentsRect().width() - m_split->handleWidth();
    if (sizes.at(0) == 0 || sizes.at(1) == 0 || room <= 0)
        return;
    int list = std::min(listWidth(room, m_leastListWidth, m_firstDetailWidth, wantedWidth()), room);
    if (!mayNarrow)
        list = std::max(list, sizes.at(0));
    if (list == sizes.at(0) && room == sizes.at(0) + sizes.at(1))
        return;
    sizes[0] = list;
    sizes[1] = room - list;
    m_split->setSizes(sizes);
}

bool ListPaneWidth::eventFilter(QObject *watched, QEvent *event)
{
    // Before the split view lays out its panes for its new size, so that the list does not jump after.
    // By the events alone: the split view sends others while it is destroyed, when it is no longer one.
    if (event->type() == QEvent::Resize)
        fit();
    else if (event->type() == QEvent::Show)
        QTimer::singleShot(0, this, [this] { fit(); });
    return QObject::eventFilter(watched, event);
}
