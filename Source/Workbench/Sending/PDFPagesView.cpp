/*
 * Shows a PDF as a column of rasterised pages. The view keeps its own copy of the bytes and a
 * QBuffer over them for the QPdfDocument to read, so setDocument closes the document before
 * replacing either. pageRect works the layout out afresh from the page sizes: pages stacked with
 * kPageGap around them, each centred in the wider of the widest page and the widget. Rasterised
 * pages are cached by index in m_images, which setDocument and setZoom clear.
 */
#include "Workbench/Sending/PDFPagesView.h"

#include <QBuffer>
#include <QPaintEvent>
#include <QPainter>

PDFPagesView::PDFPagesView(QWidget *parent)
    : QWidget(parent)
{
    setBackgroundRole(QPalette::Dark);
    setAutoFillBackground(true);
}

PDFPagesView::~PDFPagesView()
{
    m_document.close();
}

void PDFPagesView::setDocument(const QByteArray &pdf)
{
    m_images.clear();
    m_document.close();
    m_pdf = pdf;
    // Empty data or a failed open leaves the document unloaded, so pageCount reads 0 and the view
    // lays out empty.
    m_buffer = std::make_unique<QBuffer>(&m_pdf);
    if (!m_pdf.isEmpty() && m_buffer->open(QIODevice::ReadOnly))
        m_document.load(m_buffer.get());
    relayout();
    emit documentShown();
}

int PDFPagesView::pageCount() const
{
    // Any status but Ready, such as loading or error, counts as no pages.
    return m_document.status() == QPdfDocument::Status::Ready ? m_document.pageCount() : 0;
}

void PDFPagesView::setZoom(double zoom)
{
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    // For example setZoom(20) becomes 8.0; when that equals the current zoom, nothing is cleared
    // or laid out again.
    if (qFuzzyCompare(zoom, m_zoom))
        return;
    m_zoom = zoom;
    m_images.clear();
    relayout();
}

QRect PDFPagesView::pageRect(int page) const
{
    // Each call walks all pages twice, once for the widest and once down to the page, so painting
    // n pages takes about n² size lookups.
    int y = kPageGap;
    int widest = 0;
    for (int i = 0; i < pageCount(); ++i)
        widest = std::max(widest, int(m_document.pagePointSize(i).width() * m_zoom));
    for (int i = 0; i < pageCount(); ++i) {
        const QSize size = (m_document.pagePointSize(i) * m_zoom).toSize();
        // Example: widest page 600 px, widget 1000 px: the inner width is max(600, 976) = 976, so
        // a 600 px page sits at x = 12 + 188 = 200.
        const int x = kPageGap + std::max(0, (std::max(widest, width() - 2 * kPageGap) - size.width()) / 2);
        if (i == page)
            return QRect(QPoint(x, y), size);
        y += size.height() + kPageGap;
    }
    // An index past the last page gives an empty rect below the trailing gap; sizeHint uses its
    // top as the total height.
    return QRect(kPageGap, y, 0, 0);
}

QSize PDFPagesView::sizeHint() const
{
    int widest = 0;
    for (int i = 0; i < pageCount(); ++i)
        widest = std::max(widest, int(m_document.pagePointSize(i).width() * m_zoom));
    const QRect end = pageRect(pageCount());
    return QSize(widest + 2 * kPageGap, end.top());
}

void PDFPagesView::relayout()
{
    // Keeps the widget from getting smaller than its laid-out pages.
    setMinimumSize(sizeHint());
    updateGeometry();
    update();
}

QImage PDFPagesView::pageImage(int page)
{
    if (page < 0 || page >= pageCount())
        return {};
    auto found = m_images.constFind(page);
    if (found != m_images.constEnd())
        return *found;
    // Example: a 595×842 pt page at zoom 1.5 on a 2× screen renders at 1785×2526 pixels and, with
    // the ratio set, paints at half that.
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (m_document.pagePointSize(page) * m_zoom * ratio).toSize();
    // The paper goes under what the page draws in the rendered image itself: drawn onto a second image as
    // large, made and filled white first, the page took twice as long on the main thread (most of it
    // touching the new image's memory), about 100 ms at the first paint of a page.
    QImage image = m_document.render(page, pixels);
    // When rendering gives nothing, a blank white page of the same size stands in, so layout and
    // painting go on.
    if (image.isNull()) {
        image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
    } else {
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        // DestinationOver paints white only where the page left transparency, putting the paper
        // behind its drawing.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);
        painter.fillRect(image.rect(), Qt::white);
    }
    image.setDevicePixelRatio(ratio);
    m_images.insert(page, image);
    return image;
}

void PDFPagesView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    for (int page = 0; page < pageCount(); ++page) {
        const QRect rect = pageRect(page);
        if (!rect.intersects(event->rect()))
            continue;
        // The shadow is offset 2 px down and right and drawn first, so the page covers all of it
        // but one edge.
        painter.fillRect(rect.translated(2, 2), palette().shadow());
        painter.drawImage(rect.topLeft(), pageImage(page));
    }
}
