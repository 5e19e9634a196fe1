/*
 * Builds a strip at the top of a main window that holds a left and a right box layout kept apart
 * by a stretch. install wraps the strip in a fixed tool bar on its own row, addView picks a side
 * by position, and edgeOfView reads the side back.
 */
#include "ViewsAndControls/Sheets/HeaderStrip.h"

#include <QHBoxLayout>
#include <QMainWindow>
#include <QToolBar>

HeaderStrip::HeaderStrip(QWidget *parent)
    : QWidget(parent)
    , m_left(new QHBoxLayout)
    , m_right(new QHBoxLayout)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 3, 6, 3);
    layout->addLayout(m_left);
    layout->addStretch(1);
    layout->addLayout(m_right);
}

// The tool bar cannot be moved, floated or hidden from the window's tool bar menu. The break
// inserted before it keeps it off the row of tool bars already in the top area.
HeaderStrip *HeaderStrip::install(QMainWindow *window)
{
    auto *bar = new QToolBar(window);
    bar->setObjectName(QStringLiteral("headerStrip"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->toggleViewAction()->setVisible(false);
    auto *strip = new HeaderStrip(bar);
    bar->addWidget(strip);
    window->addToolBar(Qt::TopToolBarArea, bar);
    window->insertToolBarBreak(bar);
    return strip;
}

// In a strip 400 wide, x = 250 goes right, while x = 200 (exactly half) goes left.
void HeaderStrip::addView(QWidget *view, int x)
{
    if (x > width() / 2)
        m_right->addWidget(view);
    else
        m_left->addWidget(view);
}

// Any view not in the right layout, including one never added, reports the left edge.
Qt::Edge HeaderStrip::edgeOfView(const QWidget *view) const
{
    return m_right->indexOf(view) >= 0 ? Qt::RightEdge : Qt::LeftEdge;
}
