// A tile of the designer's palette: it shows a graphic and, dragged onto the canvas, carries a copy of
// it (its archive under "com.morvanta.zurav.ILGraphicPboardType"), dropped where the tile's top-left
// corner is let go. The tile keeps its own graphic and can be dragged again. Drags are offered as
// copies inside the application only. From the keyboard, Return or Space on the tile asks for its
// graphic (activated), which the designer then puts on the page. Owned by its parent widget; main
// thread only.
#pragma once

#include "Layout/Graphics/ILGraphic.h"

#include <QPoint>
#include <QWidget>

class QMimeData;

class ILGraphicDragView : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize kTileSize { 120, 56 };
    static constexpr double kTileInset = 2;
    // Where in the drag the tile's corner was, so the drop puts the graphic's corner there.
    static const QString kHotSpotMimeType; // "application/x-ambrel-graphic-hotspot"

    explicit ILGraphicDragView(QWidget *parent = nullptr);

    // The graphic a drag carries; a yellow box of 100 by 40 points until set.
    const ILGraphic::Ptr &destGraphic() const { return m_destGraphic; }
    void setDestGraphic(const ILGraphic::Ptr &graphic);
    // The graphic the tile shows; a copy of the dragged one when unset.
    void setSrcGraphic(const ILGraphic::Ptr &graphic);

    // What a drag from the tile carries, `hotSpot` being the mouse's place in the tile.
    QMimeData *mimeDataForDrag(const QPoint &hotSpot = {}) const;
    // The hot spot a drag carries, or none.
    static QPoint hotSpotOfDrag(const QMimeData &mime);

    static ILGraphic::Ptr defaultGraphic();
    // The palette's graphics: a text box, a filled box, a line.
    static ILGraphic::Ptr textTileGraphic();
    static ILGraphic::Ptr lineTileGraphic();

    QSize sizeHint() const override { return kTileSize; }

signals:
    // Return or Space on the focused tile: the user wants its graphic without dragging it.
    void activated();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    ILGraphic::Ptr m_destGraphic;
    ILGraphic::Ptr m_srcGraphic;
    QPoint m_pressPoint;
};
