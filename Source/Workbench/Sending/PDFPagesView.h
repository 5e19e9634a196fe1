// The pages of a rendered PDF one under the other, drawn by our own page painter: each visible page is
// rasterised at the zoom times the screen's pixel ratio, so text stays sharp at every zoom and on high
// density screens. Pages are rasterised when first shown at a zoom and kept until the document or the
// zoom changes. Main thread only (QtPdf).
#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QPdfDocument>
#include <QWidget>

#include <memory>

class QBuffer;

class PDFPagesView : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kMinZoom = 0.25;
    static constexpr double kMaxZoom = 8.0;
    static constexpr int kPageGap = 12; // pixels between pages and around them

    explicit PDFPagesView(QWidget *parent = nullptr);
    ~PDFPagesView() override;

    // Shows the PDF; empty data empties the view. The scroll position stays where it was.
    void setDocument(const QByteArray &pdf);
    const QByteArray &document() const { return m_pdf; }
    int pageCount() const;

    double zoom() const { return m_zoom; }
    // Clamped to kMinZoom .. kMaxZoom.
    void setZoom(double zoom);

    // The page rasterised as it is painted at the current zoom and pixel ratio (for tests and shots).
    QImage pageImage(int page);
    QSize sizeHint() const override;

signals:
    // The pages of a new document are laid out (the preview shows it).
    void documentShown();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect pageRect(int page) const;
    void relayout();

    QByteArray m_pdf;
    std::unique_ptr<QBuffer> m_buffer;
    QPdfDocument m_document;
    double m_zoom = 1.0;
    QHash<int, QImage> m_images;
};
