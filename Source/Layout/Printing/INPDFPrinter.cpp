/*
 * Prints a PDF held in memory, either by copying chosen pages into a new PDF file or by
 * rasterising each page onto a paged paint device. setDocument counts the pages once;
 * knowsPageRange rewinds the zero-based m_pageIndex, which drawPage reads to pick the page it
 * draws, so printToDevice sets it before its loop and calls endPage after each sheet. Page numbers
 * passed in are one-based and clamped to the document's range. One setting, vertical centring,
 * comes from user defaults.
 */
#include "Layout/Printing/INPDFPrinter.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Pdf/PdfEditing.h"
#include "Platform/Pdf/PdfRenderer.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>

#include <cmath>

const QString INPrintSettings::kVerticallyCenteredKey = QStringLiteral("INPrintVerticallyCentered");

INPrintSettings INPrintSettings::fromUserDefaults(const UserDefaults &defaults)
{
    INPrintSettings settings;
    settings.verticallyCentered = defaults.boolValue(kVerticallyCenteredKey);
    return settings;
}

INPDFPrinter::INPDFPrinter(QByteArray document)
{
    setDocument(document);
}

void INPDFPrinter::setDocument(const QByteArray &document)
{
    m_document = document;
    // An empty document is not parsed, and a negative count from the parser is treated as no
    // pages.
    m_pageCount = document.isEmpty() ? 0 : std::max(0, PdfEditing::pageCount(document, nullptr));
    m_pageIndex = 0;
}

QPair<int, int> INPDFPrinter::knowsPageRange()
{
    // Asking for the range rewinds to the first page, so each print job starts from the beginning.
    m_pageIndex = 0;
    return { 1, m_pageCount };
}

QRectF INPDFPrinter::rectForPage(int page) const
{
    // Pages are one-based here; outside 1 to the page count the result is an empty rectangle,
    // which drawPage treats as nothing to draw.
    if (page < 1 || page > m_pageCount)
        return {};
    return QRectF(QPointF(0, 0), PdfEditing::pageSize(m_document, page - 1, nullptr));
}

bool INPDFPrinter::drawPage(QPainter &painter, const QRectF &target, const INPrintSettings &settings,
                           Error *error) const
{
    if (m_pageIndex >= m_pageCount)
        return true;
    // The target is filled before the size check, so a page with no size still yields a blank
    // white sheet.
    painter.fillRect(target, Qt::white);
    const QSizeF page = rectForPage(m_pageIndex + 1).size();
    if (page.isEmpty())
        return true;
    // A 612 by 792 page in a 600 by 800 target scales by 600/612, about 0.98, to 600 by 776.5; it
    // is centred across, and when vertically centred it moves down by about 11.8.
    const double scale = std::min(target.width() / page.width(), target.height() / page.height());
    const QSizeF fitted = page * scale;
    const double x = target.x() + (target.width() - fitted.width()) / 2;
    const double y = settings.verticallyCentered ? target.y() + (target.height() - fitted.height()) / 2 : target.y();
    const QRectF placed(QPointF(x, y), fitted);
    // The page is rasterised at the device's resolution (capped), so it is as sharp as the printer.
    const QTransform toDevice = painter.deviceTransform();
    const QRectF deviceRect = toDevice.mapRect(placed);
    const double dpiScale = double(kMaxPrintDpi) / 72.0;
    // Each pixel dimension is the smaller of the page's size on the device and its size at
    // kMaxPrintDpi, rounded up, so a high-resolution device gets no larger image than that cap
    // allows.
    const QSize pixels(int(std::ceil(std::min(deviceRect.width(), page.width() * dpiScale))),
                       int(std::ceil(std::min(deviceRect.height(), page.height() * dpiScale))));
    // A zero dimension is raised to one pixel before rendering.
    const QImage image = PdfRenderer::renderPage(m_document, m_pageIndex, pixels.expandedTo(QSize(1, 1)), error);
    if (image.isNull())
        return false;
    painter.drawImage(placed, image);
    return true;
}

bool INPDFPrinter::printToPDFFile(const QString &path, Error *error, int from, int to)
{
    const auto range = knowsPageRange();
    // Non-positive bounds mean the whole document, others are clamped: from 2 to 9 on a five-page
    // document prints pages 2 to 5, and a document with no pages gives last 0 below first 1.
    const int first = from > 0 ? std::max(from, range.first) : range.first;
    const int last = to > 0 ? std::min(to, range.second) : range.second;
    if (last < first) {
        if (error)
            *error = Error(QStringLiteral("INPDFPrinterErrorDomain"), 1,
                           QCoreApplication::translate("INPDFPrinter", "The document has no pages to print."));
        return false;
    }
    // The full range is written as the stored bytes, without extracting and joining pages.
    QByteArray pages = m_document;
    if (first != range.first || last != range.second) {
        QList<QByteArray> chosen;
        for (int page = first; page <= last; ++page) {
            chosen.append(PdfEditing::extractPage(m_document, page - 1, error));
            // An empty extracted page ends the job with whatever error the extraction left.
            if (chosen.last().isEmpty())
                return false;
        }
        pages = PdfEditing::join(chosen, error);
        if (pages.isEmpty())
            return false;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing file at the path unchanged.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pages) != pages.size() || !file.commit()) {
        if (error)
            *error = Error(QStringLiteral("INPDFPrinterErrorDomain"), 3,
                           QCoreApplication::translate("INPDFPrinter", "The file “%1” could not be written: %2")
                               .arg(path, file.errorString()));
        return false;
    }
    m_pageIndex = last;
    return true;
}

bool INPDFPrinter::printToDevice(QPagedPaintDevice &device, const INPrintSettings &settings, Error *error, int from,
                                 int to)
{
    const auto range = knowsPageRange();
    const int first = from > 0 ? std::max(from, range.first) : range.first;
    const int last = to > 0 ? std::min(to, range.second) : range.second;
    // drawPage draws the page at m_pageIndex, so it starts at the zero-based index of the first
    // chosen page.
    m_pageIndex = first - 1;
    if (last < first) {
        if (error)
            *error = Error(QStringLiteral("INPDFPrinterErrorDomain"), 1,
                           QCoreApplication::translate("INPDFPrinter", "The document has no pages to print."));
        return false;
    }
    // With zero margins and the paper set to the page's size in points, each sheet matches its PDF
    // page.
    device.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    device.setPageSize(QPageSize(rectForPage(first).size(), QPageSize::Point));
    QPainter painter;
    if (!painter.begin(&device)) {
        if (error)
            *error = Error(QStringLiteral("INPDFPrinterErrorDomain"), 2,
                           QCoreApplication::translate("INPDFPrinter", "The printer could not be started."));
        return false;
    }
    for (int page = first; page <= last; ++page) {
        if (page > first) {
            // Each page sets its own paper size before newPage, so a document mixing page sizes
            // prints each at its own size.
            device.setPageSize(QPageSize(rectForPage(page).size(), QPageSize::Point));
            device.newPage();
        }
        const QRect paper = painter.viewport();
        // Setting the window to the viewport makes one logical unit one device pixel, so
        // drawPage's target is the whole sheet in device coordinates.
        painter.setWindow(paper);
        // A page that cannot be rendered fails the job rather than printing blank.
        if (!drawPage(painter, QRectF(paper), settings, error)) {
            // The painter is ended before returning, so the device is not left with an open
            // painter.
            painter.end();
            return false;
        }
        endPage();
    }
    painter.end();
    return true;
}
