// Draws PDF pages with QPainter at 72 units per inch, each page in its own size, with link areas; the
// result is finished through PdfEditing (exact page boxes, links, a document without pages). One
// writer makes one document. Main thread only (fonts).
#pragma once

#include "Platform/Core/Error.h"
#include "Platform/Pdf/PdfEditing.h"

#include <QBuffer>
#include <QByteArray>
#include <QList>
#include <QSizeF>

#include <memory>

class QPainter;
class QPdfWriter;

class PdfWriter
{
public:
    // The largest page side PDF has (200 inches), in points. A page that is larger, negative or not a
    // finite number cannot be written: readers refuse it, and past the number range the file breaks.
    static constexpr double kMaxPageSide = 14400;
    static constexpr int kErrorCodePageSize = 4102;
    static constexpr int kErrorCodeNotWritten = 4103;

    PdfWriter();
    ~PdfWriter();
    PdfWriter(const PdfWriter &) = delete;
    PdfWriter &operator=(const PdfWriter &) = delete;

    // Starts a page of `size` points and returns the painter for it: origin at the page's top left,
    // y downwards, one unit one point. The painter stays valid until the next page or finish(). Null when
    // the page cannot be written; the document has failed then, and finish() tells why.
    QPainter *beginPage(const QSizeF &size);
    // A link over `rect` (page coordinates) of the current page.
    void addLink(const QRectF &rect, const QUrl &url);
    int pageCount() const { return int(m_sizes.size()); }
    // The PDF data; empty with an error when writing failed.
    QByteArray finish(Error *error);

private:
    QPainter *fail(int code, const QString &description);

    Error m_failure;
    QByteArray m_data;
    QBuffer m_buffer;
    std::unique_ptr<QPdfWriter> m_writer;
    std::unique_ptr<QPainter> m_painter;
    QList<QSizeF> m_sizes;
    QList<PdfEditing::Link> m_links;
};
