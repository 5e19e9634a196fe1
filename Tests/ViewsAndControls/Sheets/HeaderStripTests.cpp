/*
 * Checks that HeaderStrip, once installed on a main window, pins each added view to the edge
 * nearer its starting x position and keeps it there when the window widens.
 */
#include "ViewsAndControls/Sheets/HeaderStrip.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <gtest/gtest.h>

TEST(HeaderStrip, ViewsKeepToTheNearerEdge)
{
    QMainWindow window;
    window.resize(500, 300);
    HeaderStrip *strip = HeaderStrip::install(&window);
    strip->resize(500, 30);
    auto *left = new QLabel(QStringLiteral("left"));
    auto *right = new QLabel(QStringLiteral("right"));

    strip->addView(left, 10);
    strip->addView(right, 400);

    EXPECT_EQ(strip->edgeOfView(left), Qt::LeftEdge);
    EXPECT_EQ(strip->edgeOfView(right), Qt::RightEdge);
    window.show();
    window.resize(800, 300);
    // Lets the resize reach the strip before the positions are read.
    QCoreApplication::processEvents();
    EXPECT_LT(left->geometry().left(), 50);
    EXPECT_GT(right->mapTo(&window, QPoint(right->width(), 0)).x(), 700);
}
