/*
 * Drives a QPdfWriter that writes into an in-memory buffer. On the first page beginPage creates
 * the writer and painter, and on later pages it starts a new page; each call records the exact
 * requested size. addLink records links against the latest page, and finish ends painting and
 * hands the data to PdfEditing to set exact boxes and add the links. The first failure is kept,
 * and it makes every later beginPage return null.
 */
#include "Platform/Pdf/PdfWriter.h"

#include "Platform/Text/PointDevice.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>

namespace {

QPageSize pageSize(const QSizeF &size)
{
    // The writer's boxes are whole points; finish() sets the exact size afterwards.
    return QPageSize(QSizeF(std::max(1.0, std::ceil(size.width())), std::max(1.0, std::ceil(size.height()))),
                     QPageSize::Point, QString(), QPageSize::ExactMatch);
}

} // namespace

PdfWriter::PdfWriter()
    : m_buffer(&m_data)
{
}

PdfWriter::~PdfWriter()
{
    if (m_painter && m_painter->isActive())
        m_painter->end();
}

QPainter *PdfWriter::fail(int code, const QString &description)
{
    // Only the first failure is kept; later ones do not replace its message.
    if (m_failure.isNull())
        m_failure = Error(Error::kAppDomain, code, description);
    return nullptr;
}

QPainter *PdfWriter::beginPage(const QSizeF &size)
{
    if (!m_failure.isNull())
        return nullptr;
    // NaN fails both comparisons, so it is refused as well.
    const auto writable = [](double side) { return side >= 0 && side <= kMaxPageSide; };
    if (!writable(size.width()) || !writable(size.height()))
        return fail(kErrorCodePageSize, QStringLiteral("A page of %1 × %2 points cannot be written to PDF: a side "
                                                       "must be between 0 and %3 points.")
                                            .arg(size.width())
                                            .arg(size.height())
                                            .arg(kMaxPageSide));
    PointDevice::device(); // fonts substituted before any text is drawn
    if (!m_writer) {
        m_buffer.open(QIODevice::WriteOnly);
        m_writer = std::make_unique<QPdfWriter>(&m_buffer);
        m_writer->setResolution(PointDevice::kDotsPerInch);
        m_writer->setCreator(QStringLiteral("Ambrel"));
        // The layout is set before the painter begins, because beginning the painter starts the
        // first page.
        m_writer->setPageLayout(QPageLayout(pageSize(size), QPageLayout::Portrait, QMarginsF()));
        m_painter = std::make_unique<QPainter>(m_writer.get());
        if (!m_painter->isActive())
            return fail(kErrorCodeNotWritten, QStringLiteral("The PDF document cannot be written."));
    } else {
        m_writer->setPageLayout(QPageLayout(pageSize(size), QPageLayout::Portrait, QMarginsF()));
        if (!m_writer->newPage())
            return fail(kErrorCodeNotWritten, QStringLiteral("The PDF document cannot be written."));
    }
    m_sizes.append(size);
    return m_painter.get();
}

void PdfWriter::addLink(const QRectF &rect, const QUrl &url)
{
    if (m_sizes.isEmpty() || !url.isValid())
        return;
    // The link belongs to the latest page: after two pages it goes to page index 1.
    m_links.append({int(m_sizes.size()) - 1, rect, url});
}

QByteArray PdfWriter::finish(Error *error)
{
    if (m_painter && m_painter->isActive())
        m_painter->end();
    if (!m_failure.isNull()) {
        Error::set(error, m_failure);
        return {};
    }
    if (m_sizes.isEmpty())
        return PdfEditing::emptyDocument();
    // Painter and writer are released and the buffer closed before m_data is read.
    m_painter.reset();
    m_writer.reset();
    m_buffer.close();
    QByteArray result = PdfEditing::setPageSizes(m_data, m_sizes, error);
    if (!result.isEmpty() && !m_links.isEmpty())
        result = PdfEditing::addLinks(result, m_links, error);
    return result;
}
