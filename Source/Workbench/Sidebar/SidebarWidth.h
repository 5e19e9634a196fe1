// The sidebar's width in the workbench's split view while the window has its first size: as wide as its
// rows read whole (each node's image, title and count), within the sidebar's limits. Counts come from the
// background after the window shows, so the sidebar widens as they come, never narrows (nothing jumps
// back while the user reads). Once the user drags the divider, or the window's saved frame gives the
// width, it stays. Main thread only.
#pragma once

#include <QObject>
#include <QPointer>

class INSidebarOutlineView;
class QSplitter;
class QTimer;

class SidebarWidth : public QObject
{
    Q_OBJECT

public:
    // `split`'s first pane holds `outline`; `least` and `most` are the sidebar's limits.
    SidebarWidth(QSplitter *split, INSidebarOutlineView *outline, int least, int most, QObject *parent = nullptr);

    // The width is the user's (dragged, or restored with the window's frame): it is no longer fitted.
    bool isChosen() const { return m_chosen; }
    void setChosen(bool chosen) { m_chosen = chosen; }
    // Widens the sidebar to read its rows whole now, if it is narrower.
    void fit();

signals:
    // The sidebar's pane is now `width` wide: fitted, dragged or restored with the window's frame.
    void widthChanged(int width);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QSplitter> m_split;
    QPointer<QWidget> m_pane;
    QPointer<INSidebarOutlineView> m_outline;
    QTimer *m_rowsChanged;
    int m_least;
    int m_most;
    bool m_chosen = false;
};
