// Limits for a split view of two panes: the smallest and largest size of each pane (width for panes side
// by side, height for panes above each other), which pane takes a change of the window's size, and a
// pane that can be hidden and shown again at its former size. A limit of 0 is no limit. Not owned by the
// split view; main thread only.
#pragma once

#include <QSplitter>

#include <QObject>
#include <QPointer>

class QSplitter;
class QWidget;

class INSplitViewController : public QObject
{
    Q_OBJECT

public:
    explicit INSplitViewController(QObject *parent = nullptr);

    // The limits as a split view of `size` allows them: the largest and the smallest position of the
    // divider (the first pane's size).
    static double constrainMaxCoordinate(double size, double maxCoordinate, double minCoordinate2);
    static double constrainMinCoordinate(double size, double minCoordinate, double maxCoordinate2);
    double constrainMaxCoordinate(double size) const;
    double constrainMinCoordinate(double size) const;
    // The first pane may collapse when it has a smallest size, the second likewise.
    bool canCollapseSubview(int index) const;
    // Which panes change size when the split view does: only the last one, or with adjustsSecondPanel
    // every one but the last.
    bool shouldAdjustSizeOfSubview(int index, int count) const;

    double minCoordinate = 0;
    double maxCoordinate = 0;
    double minCoordinate2 = 0;
    double maxCoordinate2 = 0;
    double lastCollapsableViewWidth = 0;
    bool adjustsSecondPanel = false;

    // Applies the limits to the splitter and keeps its divider within them.
    void setSplitView(QSplitter *splitView);
    QSplitter *splitView() const { return m_splitView; }
    QWidget *collapsibleView() const { return m_collapsibleView; }
    void setCollapsibleView(QWidget *view) { m_collapsibleView = view; }

    // Hides the collapsible pane, remembering its size, or shows it again at the remembered size.
    void toggleCollapsibleView();
    // The same through the divider: collapses the pane to nothing, or opens it at the remembered size.
    void toggleCollapsibleViewThroughDivider();
    // Moves the first divider to `position`, within the limits.
    void setInitialPosition(double position);
    // Applies the limits again after they changed.
    void applyLimits();

private:
    int paneSize(QWidget *pane) const;
    void clampDivider();

    QPointer<QSplitter> m_splitView;
    QPointer<QWidget> m_collapsibleView;
};
