// A strip along the top of a window for the views that sit in the title bar elsewhere (Linux window
// managers draw the title bar themselves). A view placed left of the strip's middle keeps to its left
// edge, one right of it to the right edge, as the window grows and shrinks. Main thread only.
#pragma once

#include <QWidget>

class QHBoxLayout;
class QMainWindow;

class HeaderStrip : public QWidget
{
    Q_OBJECT

public:
    explicit HeaderStrip(QWidget *parent = nullptr);

    // Puts a strip at the top of the window's content, above its tool bars; the window owns it.
    static HeaderStrip *install(QMainWindow *window);

    // Adds the view at `x` (in the strip's coordinates): more than half the strip's width away from the
    // left edge, it keeps to the right edge; otherwise to the left.
    void addView(QWidget *view, int x);
    // The edge the view keeps to.
    Qt::Edge edgeOfView(const QWidget *view) const;

private:
    QHBoxLayout *m_left;
    QHBoxLayout *m_right;
};
