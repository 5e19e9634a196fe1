/*
 * Tests background drawing and two scroll-view helpers. VQBackgroundView is configured through
 * form properties or setters, then rendered offscreen into an image whose pixels are checked.
 * ScrollViewScale keeps a graphics view's transform in step with a scale factor given directly or
 * read from a slider, and VQCenteringScrollView places a smaller document widget in the middle of
 * its viewport.
 */
#include "ViewsAndControls/Views/VQBackgroundView.h"

#include "ViewsAndControls/Views/ScrollViewScale.h"
#include "ViewsAndControls/Views/VQCenteringScrollView.h"

#include <QGraphicsView>
#include <QPainter>
#include <QSlider>
#include "Platform/Core/Assert.h"

#include <gtest/gtest.h>

namespace {

QImage render(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    // The image starts transparent so the checked pixels show only what the view paints.
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

} // namespace

TEST(VQBackgroundView, FormAttributes_SetColoursAndModes)
{
    VQBackgroundView view;
    // Each property switches the mode to what it names, the last one set deciding; the hex colour
    // is RGB, so "FF8000" becomes 255, 128, 0.
    view.setProperty("IBSolidHexColor", QStringLiteral("FF8000"));
    EXPECT_EQ(view.backgroundMode(), VQBackgroundView::BackgroundMode::Solid);
    EXPECT_EQ(view.solidColor(), QColor(255, 128, 0));
    view.setProperty("IBGradientBeginHexColor", QStringLiteral("000000"));
    EXPECT_EQ(view.backgroundMode(), VQBackgroundView::BackgroundMode::Gradient);
    view.setProperty("IBTiledImageName", QStringLiteral("document-new"));
    EXPECT_EQ(view.backgroundMode(), VQBackgroundView::BackgroundMode::Image);
    EXPECT_EQ(view.scaleMode(), VQBackgroundView::ScaleMode::Tile);
    // The stretched-image property switches only the scale mode, which goes from Tile to Stretch.
    view.setProperty("IBStrechedImageName", QStringLiteral("document-new"));
    EXPECT_EQ(view.scaleMode(), VQBackgroundView::ScaleMode::Stretch);
}

TEST(VQBackgroundView, GradientAt270Degrees_RunsFromBeginAtTheTopToEndAtTheBottom)
{
    VQBackgroundView view;
    view.resize(20, 100);
    view.setBeginColor(Qt::red);
    view.setEndColor(Qt::blue);
    // The angle is never set here, so this checks the view's default gradient direction: red near
    // the top row, blue near the bottom.
    view.setBackgroundMode(VQBackgroundView::BackgroundMode::Gradient);
    const QImage image = render(view);
    // Rows 1 and 98 sit just inside the ends; a threshold of 240 leaves room for the blend of the
    // first and last rows.
    EXPECT_GT(qRed(image.pixel(10, 1)), 240);
    EXPECT_GT(qBlue(image.pixel(10, 98)), 240);
}

TEST(VQBackgroundView, TiledImage_StartsAtTheTopLeftWithAPartialRowAtTheBottom)
{
    // A 10 × 10 tile: its top 5 rows red, the rest blue.
    QPixmap tile(10, 10);
    tile.fill(Qt::blue);
    {
        QPainter painter(&tile);
        painter.fillRect(0, 0, 10, 5, Qt::red);
    }
    VQBackgroundView view;
    // With 10-pixel tiles in a 35 by 35 view, tiles start at 0, 10, 20 and 30 on each axis,
    // leaving 5-pixel partial tiles at the right and bottom.
    view.resize(35, 35);
    view.setImage(tile);
    view.setBackgroundMode(VQBackgroundView::BackgroundMode::Image);
    view.setScaleMode(VQBackgroundView::ScaleMode::Tile);
    const QImage image = render(view);
    EXPECT_EQ(QColor(image.pixel(2, 2)), QColor(Qt::red));
    EXPECT_EQ(QColor(image.pixel(2, 7)), QColor(Qt::blue));
    // y = 32 lies 2 rows into the last tile row, which repeats the tile's red top; x = 34, y = 12
    // is likewise 2 rows into the second row, also red.
    EXPECT_EQ(QColor(image.pixel(32, 32)), QColor(Qt::red)); // the partial row at the bottom is a tile's top
    EXPECT_EQ(QColor(image.pixel(34, 12)), QColor(Qt::red));
}

TEST(ScrollViewScale, ChangingTheFactor_ScalesByNewOverOld)
{
    QGraphicsView view;
    EXPECT_EQ(ScrollViewScale::scaleFactor(view), 1.0);
    // Scaling from 1 to 2 doubles the transform's horizontal factor.
    ScrollViewScale::setScaleFactor(view, 2.0);
    EXPECT_DOUBLE_EQ(view.transform().m11(), 2.0);
    QSlider slider;
    slider.setRange(10, 400);
    slider.setValue(100);
    // A slider at 100 gives factor 1.0; scaling by new over old, 1 / 2, returns the transform to
    // 1.
    ScrollViewScale::takeScaleFactorFromSlider(view, slider);
    EXPECT_DOUBLE_EQ(view.transform().m11(), 1.0);
    EXPECT_DOUBLE_EQ(ScrollViewScale::scaleFactor(view), 1.0);
    // A zero factor fails the assertion, which in these tests throws AssertionFailure.
    EXPECT_THROW(ScrollViewScale::setScaleFactor(view, 0), AssertionFailure);
}

TEST(VQCenteringScrollView, SmallerDocument_SitsCentred)
{
    VQCenteringScrollView scrollView;
    scrollView.resize(400, 300);
    auto *document = new QWidget;
    document->resize(100, 100);
    scrollView.setWidget(document);
    scrollView.show();
    const QRect viewport = scrollView.viewport()->rect();
    // Matching centres on both axes mean the 100 by 100 document has equal margins in the 400 by
    // 300 view.
    EXPECT_EQ(document->geometry().center().x(), viewport.center().x());
    EXPECT_EQ(document->geometry().center().y(), viewport.center().y());
}
