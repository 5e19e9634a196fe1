// A notes editor ruled like writing paper: a pale yellow gradient, a faint line under every line of text
// and on down to the bottom, or a faint picture behind the text instead (both when `drawsLinesAndImage`).
// The background stays put while the text scrolls. Main thread only.
#pragma once

#include <QColor>
#include <QImage>
#include <QTextEdit>

class VQLinedTextView : public QTextEdit
{
    Q_OBJECT

public:
    explicit VQLinedTextView(QWidget *parent = nullptr);

    static QColor defaultLineColor(); // light blue at half opacity

    QColor lineColor() const { return m_lineColor; }
    void setLineColor(const QColor &color);
    QImage image() const { return m_image; }
    void setImage(const QImage &image);
    bool drawsLinesAndImage() const { return m_drawsLinesAndImage; }
    void setDrawsLinesAndImage(bool draws);

    // Where the rules run across the visible area (viewport coordinates), top to bottom.
    QList<qreal> ruleOffsets() const;
    // Where the picture is drawn in the visible area: fitted, proportions kept, centred.
    QRectF imageRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QColor m_lineColor = defaultLineColor();
    QImage m_image;
    bool m_drawsLinesAndImage = false;
};
