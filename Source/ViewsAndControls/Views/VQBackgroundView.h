// A view that paints a solid colour, a gradient or an image (at its own size, stretched or tiled from
// the top-left corner), optionally inside a rounded outline. Forms configure it through dynamic
// properties named as the table of Q_PROPERTYs below ("IBSolidHexColor" = "E7E7E7", ...). Main thread only.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

class VQBackgroundView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString IBImageName READ imageName WRITE setIBImageName)
    Q_PROPERTY(QString IBTiledImageName READ imageName WRITE setIBTiledImageName)
    Q_PROPERTY(QString IBStrechedImageName READ imageName WRITE setIBStretchedImageName)
    Q_PROPERTY(QString IBSolidHexColor READ solidHexColor WRITE setIBSolidHexColor)
    Q_PROPERTY(QString IBGradientBeginHexColor READ beginHexColor WRITE setIBGradientBeginHexColor)
    Q_PROPERTY(QString IBGradientEndHexColor READ endHexColor WRITE setIBGradientEndHexColor)
    Q_PROPERTY(QString IBLineHexColor READ lineHexColor WRITE setIBLineHexColor)

public:
    enum class BackgroundMode { Solid = 0, Gradient = 1, Image = 2 };
    enum class ScaleMode { None = 0, Stretch = 1, Tile = 2 };

    explicit VQBackgroundView(QWidget *parent = nullptr);

    QColor beginColor() const { return m_beginColor; }
    void setBeginColor(const QColor &color);
    QColor endColor() const { return m_endColor; }
    void setEndColor(const QColor &color);
    QColor solidColor() const { return m_solidColor; }
    void setSolidColor(const QColor &color);
    // Invalid: no outline. An outline rounds the corners.
    QColor lineColor() const { return m_lineColor; }
    void setLineColor(const QColor &color) { m_lineColor = color; }
    // Degrees counter-clockwise from the x axis: 270 runs from the top (begin) to the bottom (end).
    double gradientAngle() const { return m_gradientAngle; }
    void setGradientAngle(double degrees);
    QPixmap image() const { return m_image; }
    void setImage(const QPixmap &image);
    // A theme icon name; setting it sets the image.
    QString imageName() const { return m_imageName; }
    void setImageName(const QString &name);
    BackgroundMode backgroundMode() const { return m_backgroundMode; }
    void setBackgroundMode(BackgroundMode mode);
    ScaleMode scaleMode() const { return m_scaleMode; }
    void setScaleMode(ScaleMode mode);

    // The form attributes.
    void setIBImageName(const QString &name) { setImageInMode(name, ScaleMode::None); }
    void setIBTiledImageName(const QString &name) { setImageInMode(name, ScaleMode::Tile); }
    void setIBStretchedImageName(const QString &name) { setImageInMode(name, ScaleMode::Stretch); }
    void setIBSolidHexColor(const QString &hex);
    void setIBGradientBeginHexColor(const QString &hex);
    void setIBGradientEndHexColor(const QString &hex);
    void setIBLineHexColor(const QString &hex);
    QString solidHexColor() const { return m_solidColor.name(); }
    QString beginHexColor() const { return m_beginColor.name(); }
    QString endHexColor() const { return m_endColor.name(); }
    QString lineHexColor() const { return m_lineColor.isValid() ? m_lineColor.name() : QString(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setImageInMode(const QString &name, ScaleMode mode);

    QColor m_beginColor = Qt::white;
    QColor m_endColor = Qt::gray;
    QColor m_solidColor = Qt::white;
    QColor m_lineColor;
    double m_gradientAngle = 270;
    QPixmap m_image;
    QString m_imageName;
    BackgroundMode m_backgroundMode = BackgroundMode::Solid;
    ScaleMode m_scaleMode = ScaleMode::Stretch;
};
