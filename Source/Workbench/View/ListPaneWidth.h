// The width of the list beside the details in the workbench's split view, as the window's size changes:
// the list keeps its least width until the details have the width they have in the window's first size;
// of the room beyond, it takes half, up to the width at which its rows in view read whole (the rest goes
// to the details). Where the sidebar took more than its first width to read its nodes whole, the list
// gives that up before the details do (`setGivenWidth`): a document's lines keep the width they are laid
// out for. Once the user drags the divider, the width dragged stays (`isChosen`, kept with the window's
// frame). Main thread only.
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
    // The list is never made narrower than `smallestListWidth` to give room (`setGivenWidth`).
    ListPaneWidth(QSplitter *split, int smallestListWidth, int leastListWidth, int firstDetailWidth,
                  QObject *parent = nullptr);

    // The list's width in `room` (both panes' widths) for a list that reads whole at `wanted` and gives up
    // to `given` of its least width where the room is short of the details' first width.
    static int listWidth(int room, int leastListWidth, int firstDetailWidth, int wanted, int given = 0);
    // How much of its least width the list gives the details where the room is short (the width the
    // sidebar takes beyond its first); the list is sized again for it.
    void setGivenWidth(int given);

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
    int m_smallestListWidth;
    int m_leastListWidth;
    int m_firstDetailWidth;
    int m_givenWidth = 0;
    bool m_chosen = false;
};
