// Prints a rendered PDF document page by page onto a paged device (a printer, or a PDF file in tests):
// each page drawn white behind its content, fitted into the paper with no margins, centred across and,
// when the settings ask, down. Made per print job; main thread only (pages are rasterised through QtPdf).
#pragma once

#include "Platform/Core/Error.h"

#include <QByteArray>
#include <QPair>
#include <QRectF>

class QPagedPaintDevice;
class QPainter;
class UserDefaults;

// The print settings of a job: no margins, pages fitted to the paper, vertical centring as the user
// default "INPrintVerticallyCentered" says (absent: off).
struct INPrintSettings
{
    static const QString kVerticallyCenteredKey; // "INPrintVerticallyCentered"
    bool verticallyCentered = false;
    static INPrintSettings fromUserDefaults(const UserDefaults &defaults);
};

class INPDFPrinter
{
public:
    // Resolution at which pages are rasterised for the device, in dots per inch at most.
    static constexpr int kMaxPrintDpi = 300;

    explicit INPDFPrinter(QByteArray document = {});

    const QByteArray &document() const { return m_document; }
    void setDocument(const QByteArray &document);
    int pageCount() const { return m_pageCount; }

    // The pages this prints, 1 to the page count; starts the job at its first page.
    QPair<int, int> knowsPageRange();
    // The media box of page n (1-based); an empty rectangle past the last page.
    QRectF rectForPage(int page) const;
    // Draws the current page into `target` of the painter: white, then the page fitted and centred.
    // False with an error when the page could not be rendered (only the white is drawn then).
    bool drawPage(QPainter &painter, const QRectF &target, const INPrintSettings &settings,
                  Error *error = nullptr) const;
    void endPage() { ++m_pageIndex; }
    int currentPage() const { return m_pageIndex; }

    // The pages `from` to `to` (1-based; 0 for the first or last) onto the device, one device page each,
    // sized like the PDF page where the device allows it. False with an error when there is no such
    // page, a page cannot be rendered, or the device fails.
    bool printToDevice(QPagedPaintDevice &device, const INPrintSettings &settings, Error *error = nullptr, int from = 0,
                       int to = 0);
    // The pages `from` to `to` (1-based; 0 for the first or last) written as they are to the PDF file at
    // `path`, so that their text stays text: printing to a file needs no pictures of the pages. False
    // with an error when there is no such page or the file cannot be written (it is then left as it was).
    bool printToPDFFile(const QString &path, Error *error = nullptr, int from = 0, int to = 0);

private:
    QByteArray m_document;
    int m_pageCount = 0;
    int m_pageIndex = 0;
};
