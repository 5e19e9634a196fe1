#include "Platform/Pdf/PdfRenderer.h"

#include "Platform/Pdf/PdfEditing.h"

#include <QPainter>
#include <QPdfDocument>
#include <QTemporaryFile>

#include <memory>

namespace PdfRenderer {

namespace {

constexpr int kMaxPixels = 16384; // per side; larger requests are refused, not allocated

// QtPdf loads files synchronously; data goes through a private temporary file.
struct Loaded {
    QTemporaryFile file;
    QPdfDocument document;
};

std::unique_ptr<Loaded> load(const QByteArray &pdf, Error *error)
{
    // qpdf checks the data first: QtPdf leaks memory on data it cannot load, and hostile data meets the
    // stricter parser first.
    if (PdfEditing::pageCount(pdf, error) < 0)
        return nullptr;
    auto loaded = std::make_unique<Loaded>();
    if (!loaded->file.open() || loaded->file.write(pdf) != pdf.size() || !loaded->file.flush()) {
        Error::set(error, Error::kAppDomain, kErrorCodeRender, QStringLiteral("The PDF document could not be prepared for display."));
        return nullptr;
    }
    if (loaded->document.load(loaded->file.fileName()) != QPdfDocument::Error::None) {
        Error::set(error, Error::kAppDomain, kErrorCodeRender, QStringLiteral("The PDF document could not be read."));
        return nullptr;
    }
    return loaded;
}

bool checkPage(const Loaded &loaded, int page, Error *error)
{
    if (page >= 0 && page < loaded.document.pageCount())
        return true;
    return Error::set(error, Error::kAppDomain, kErrorCodeRender,
                      QStringLiteral("The PDF document has no page %1.").arg(page + 1));
}

} // namespace

QImage renderPage(const QByteArray &pdf, int page, const QSize &pixelSize, Error *error)
{
    if (pixelSize.isEmpty() || pixelSize.width() > kMaxPixels || pixelSize.height() > kMaxPixels) {
        Error::set(error, Error::kAppDomain, kErrorCodeRender, QStringLiteral("The image size is not usable."));
        return {};
    }
    auto loaded = load(pdf, error);
    if (!loaded || !checkPage(*loaded, page, error))
        return {};
    const QImage content = loaded->document.render(page, pixelSize);
    if (content.isNull()) {
        Error::set(error, Error::kAppDomain, kErrorCodeRender, QStringLiteral("The PDF page could not be drawn."));
        return {};
    }
    // Pages are paper: what the page leaves empty is white.
    QImage image(content.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawImage(0, 0, content);
    return image;
}

QSizeF pageSize(const QByteArray &pdf, int page, Error *error)
{
    auto loaded = load(pdf, error);
    if (!loaded || !checkPage(*loaded, page, error))
        return {};
    return loaded->document.pagePointSize(page);
}

int pageCount(const QByteArray &pdf, Error *error)
{
    auto loaded = load(pdf, error);
    return loaded ? loaded->document.pageCount() : -1;
}

} // namespace PdfRenderer
