/*
 * Opens PDF data with qpdf from memory, changes it and writes it out as new data, one document per
 * call. Each function that opens data does so inside guarded, so qpdf's exceptions become a
 * kErrorCodeBadPdf error and an empty result; a page index out of range sets the same code through
 * failure. mediaBox and rectangle convert between qpdf's box arrays and QRectF, and the link code
 * flips Qt's downward y into PDF's upward y. join is built from emptyDocument, pageCount and
 * insertPages.
 */
#include "Platform/Pdf/PdfEditing.h"

#define POINTERHOLDER_TRANSITION 4 // std::shared_ptr throughout
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <memory>

namespace PdfEditing {

namespace {

bool failure(Error *error, const QString &message)
{
    // Damaged data and a page index out of range both report kErrorCodeBadPdf.
    return Error::set(error, Error::kAppDomain, kErrorCodeBadPdf, message);
}

std::unique_ptr<QPDF> open(const QByteArray &pdf)
{
    auto document = std::make_unique<QPDF>();
    // Warnings about damage qpdf can work around stay quiet; only exceptions, caught by guarded,
    // fail a call.
    document->setSuppressWarnings(true);
    // qpdf reads from the buffer in place; the QByteArray outlives the QPDF in every caller.
    document->processMemoryFile("document.pdf", pdf.constData(), size_t(pdf.size()));
    return document;
}

QByteArray save(QPDF &document)
{
    QPDFWriter writer(document);
    writer.setOutputMemory();
    // qpdf_o_generate packs objects into object streams, which makes the output smaller.
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    // The bytes are copied out because the Buffer belongs to a shared pointer that, together with
    // the writer, goes away when this function returns.
    return QByteArray(reinterpret_cast<const char *>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

// Runs an edit; qpdf reports damage by exceptions, which become an error and an empty result.
template <typename Function>
auto guarded(Error *error, Function function) -> decltype(function())
{
    try {
        return function();
    } catch (const std::exception &exception) {
        failure(error, QStringLiteral("The PDF document could not be read or changed: %1")
                           .arg(QString::fromLocal8Bit(exception.what())));
        // {} gives the empty form of each caller's result: an empty QByteArray or QSizeF, or 0 for
        // pageCount's lambda, whose value is ignored.
        return {};
    }
}

QRectF mediaBox(QPDFPageObjectHelper &page)
{
    const QPDFObjectHandle::Rectangle box = page.getMediaBox(false).getArrayAsRectangle();
    // normalized() orders corners stored in reverse, so width and height are not negative; for [0
    // 0 595 842] top() is 0 and bottom() is 842, the PDF's upper edge.
    return QRectF(QPointF(box.llx, box.lly), QPointF(box.urx, box.ury)).normalized();
}

QPDFObjectHandle rectangle(double llx, double lly, double urx, double ury)
{
    QPDFObjectHandle array = QPDFObjectHandle::newArray();
    for (const double value : {llx, lly, urx, ury})
        array.appendItem(QPDFObjectHandle::newReal(value, 4, true));
    return array;
}

} // namespace

QByteArray emptyDocument()
{
    QPDF document;
    document.emptyPDF(); // a catalogue and a page tree without kids
    return save(document);
}

int pageCount(const QByteArray &pdf, Error *error)
{
    // Stays -1 when open or the page walk throws, since the lambda then never reaches the
    // assignment.
    int result = -1;
    guarded(error, [&]() -> int {
        auto document = open(pdf);
        result = int(QPDFPageDocumentHelper(*document).getAllPages().size());
        return 0;
    });
    return result;
}

QSizeF pageSize(const QByteArray &pdf, int page, Error *error)
{
    return guarded(error, [&]() -> QSizeF {
        auto document = open(pdf);
        auto pages = QPDFPageDocumentHelper(*document).getAllPages();
        // page is zero-based; the message counts from one.
        if (page < 0 || size_t(page) >= pages.size()) {
            failure(error, QStringLiteral("The PDF document has no page %1.").arg(page + 1));
            return {};
        }
        return mediaBox(pages[size_t(page)]).size();
    });
}

QByteArray addLinks(const QByteArray &pdf, const QList<Link> &links, Error *error)
{
    return guarded(error, [&]() -> QByteArray {
        auto document = open(pdf);
        auto pages = QPDFPageDocumentHelper(*document).getAllPages();
        for (const Link &link : links) {
            // One bad link ends the call with an empty result and the partly edited document is
            // dropped.
            if (link.page < 0 || size_t(link.page) >= pages.size()) {
                failure(error, QStringLiteral("The PDF document has no page %1.").arg(link.page + 1));
                return {};
            }
            QPDFPageObjectHelper &page = pages[size_t(link.page)];
            const QRectF box = mediaBox(page);
            QPDFObjectHandle object = page.getObjectHandle();
            QPDFObjectHandle annotations = object.getKey("/Annots");
            // A page without /Annots, or whose /Annots is not an array, gets a new empty array.
            if (!annotations.isArray()) {
                annotations = QPDFObjectHandle::newArray();
                object.replaceKey("/Annots", annotations);
            }
            QPDFObjectHandle action = QPDFObjectHandle::newDictionary();
            action.replaceKey("/S", QPDFObjectHandle::newName("/URI"));
            action.replaceKey("/URI", QPDFObjectHandle::newString(link.url.toEncoded().toStdString()));
            // Example for a box of 595 × 842 at the origin: a link at x 10, y 20, 100 × 30 becomes
            // /Rect [10 792 110 822], since y is measured down from the box's upper edge at 842.
            QPDFObjectHandle annotation = QPDFObjectHandle::newDictionary();
            annotation.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
            annotation.replaceKey("/Subtype", QPDFObjectHandle::newName("/Link"));
            // PDF space has its origin at the bottom left.
            annotation.replaceKey("/Rect", rectangle(box.left() + link.rect.left(), box.bottom() - link.rect.bottom(),
                                                     box.left() + link.rect.right(), box.bottom() - link.rect.top()));
            // A zero border width keeps viewers from drawing a frame around the link.
            annotation.replaceKey("/Border", QPDFObjectHandle::parse("[0 0 0]"));
            annotation.replaceKey("/A", action);
            // /P points back to the page; the annotation is made an indirect object before it
            // enters the array.
            annotation.replaceKey("/P", object);
            annotations.appendItem(document->makeIndirectObject(annotation));
        }
        return save(*document);
    });
}

QByteArray setPageSizes(const QByteArray &pdf, const QList<QSizeF> &sizes, Error *error)
{
    return guarded(error, [&]() -> QByteArray {
        auto document = open(pdf);
        auto pages = QPDFPageDocumentHelper(*document).getAllPages();
        // Pages beyond the list keep their boxes; sizes beyond the page count are ignored.
        for (size_t i = 0; i < pages.size() && i < size_t(sizes.size()); ++i) {
            const QRectF box = mediaBox(pages[i]);
            const QSizeF size = sizes[qsizetype(i)];
            // The upper edge stays where it was: box [0 0 596 842] with size 595.3 × 841.9 becomes
            // [0 0.1 595.3 842].
            const QPDFObjectHandle value = rectangle(box.left(), box.bottom() - size.height(),
                                                     box.left() + size.width(), box.bottom());
            pages[i].getObjectHandle().replaceKey("/MediaBox", value);
            // Without this an old crop box would still clip the page to its former area.
            pages[i].getObjectHandle().removeKey("/CropBox");
        }
        return save(*document);
    });
}

QByteArray insertPages(const QByteArray &target, const QByteArray &source, int index, Error *error)
{
    return guarded(error, [&]() -> QByteArray {
        auto into = open(target);
        auto from = open(source);
        QPDFPageDocumentHelper intoPages(*into);
        auto existing = intoPages.getAllPages();
        // index may equal the count, which appends.
        if (index < 0 || size_t(index) > existing.size()) {
            failure(error, QStringLiteral("The PDF document has no page %1.").arg(index + 1));
            return {};
        }
        for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(*from).getAllPages()) {
            // Each page goes before the same existing page, so the source pages keep their order
            // ahead of it.
            if (size_t(index) < existing.size())
                intoPages.addPageAt(page, true, existing[size_t(index)]);
            else
                intoPages.addPage(page, false);
        }
        return save(*into);
    });
}

QByteArray join(const QList<QByteArray> &documents, Error *error)
{
    // With no documents the loop never runs and the empty document is the result.
    QByteArray result = emptyDocument();
    for (const QByteArray &document : documents) {
        // Each round reads and rewrites the whole document built so far; a count of -1 makes
        // insertPages fail on the negative index.
        const int count = pageCount(result, error);
        result = insertPages(result, document, count, error);
        // The error from pageCount or insertPages is already set.
        if (result.isEmpty())
            return {};
    }
    return result;
}

QByteArray extractPage(const QByteArray &pdf, int index, Error *error)
{
    return guarded(error, [&]() -> QByteArray {
        auto document = open(pdf);
        auto pages = QPDFPageDocumentHelper(*document).getAllPages();
        if (index < 0 || size_t(index) >= pages.size()) {
            failure(error, QStringLiteral("The PDF document has no page %1.").arg(index + 1));
            return {};
        }
        // The page list was taken before any removal, so removing pages does not disturb the loop.
        QPDFPageDocumentHelper helper(*document);
        for (size_t i = 0; i < pages.size(); ++i) {
            if (i != size_t(index))
                helper.removePage(pages[i]);
        }
        return save(*document);
    });
}

} // namespace PdfEditing
