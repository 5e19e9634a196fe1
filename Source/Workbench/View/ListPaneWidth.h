// The width of the list beside the details in the workbench's split view, as the window's size changes:
// the list keeps its least width until the details have the width they have in the window's first size;
// of the room beyond, it takes half, up to the width at which its rows in view read whole (the rest goes
// to the details). Once the user drags the divider, the width dragged stays (`isChosen`, kept with the
// window's frame). Main thread only.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

class QSplitter;
class QTableView;
class QTimer;

class ListPaneWidth : public QObject
{
    Q_OBJECT

public:
    ListPaneWidth(QSplitter *split, int leastListWidth, int firstDetailWidth, QObject *parent = nullptr);

    // The list's width in `room` (both panes' widths) for a list that reads whole at `wanted`.
    static int listWidth(int room, int leastListWidth, int firstDetailWidth, int wanted);

    // The list shown in the first pane (null for none): its rows, as they change, may widen it.
    void setList(QTableView *list);
    // The user has dragged the divider: the list keeps its width.
    bool isChosen() const { return m_chosen; }
    void setChosen(bool chosen) { m_chosen = chosen; }
    // Sizes the list for the split view's width now. `mayNarrow` false keeps a list no narrower than it is,
    // so that it does not jump while its rows change.
    void fit(bool mayNarrow = true);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The first pane's width at which the list's rows in view read whole.
    int wantedWidth() const;

    QPointer<QSplitter> m_split;
    QPointer<QTableView> m_list;
    QList<QMetaObject::Connection> m_listConnections;
    QTimer *m_rowsChanged;
    int m_leastListWidth;
    int m_firstDetailWidth;
    bool m_chosen = false;
};
