// ILLayout: rendering against a data source (the pages come from ILLayoutResolver) and the error page.
#include "Layout/DataSources/ILDataSource.h"
#include "Layout/DataSources/ILDataSourceProvider.h"
#include "Layout/Document/ILLayout.h"
#include "Layout/Document/LayoutLog.h"
#include "Layout/Resolution/ILLayoutResolver.h"
#include "Platform/Text/TextLayout.h"

#include <QStringList>

namespace {

// These are the error page metrics in points. The page is 400 wide, and its 390-wide texts start 5
// from the left, which leaves 5 to the right edge. The texts are stacked with 2 points between
// them.
constexpr double kErrorPageWidth = 400;
constexpr double kErrorPageLineWidth = 2;
constexpr double kErrorPageInset = 5;
constexpr double kErrorTextWidth = 390;
constexpr double kErrorTextSpacing = 2;

} // namespace

const QString ILLayout::kErrorDomain = QStringLiteral("ILLayoutErrorDomain");

QByteArray ILLayout::PDFDocumentWithDataSource(const ILDataSourceProtocol &source, const QDateTime &date,
                                               Error *error) const
{
    // Every text is measured while the pages are made and drawn afterwards, and rows repeat the same
    // texts: each is laid out once for the whole rendering.
    const TextLayout::ReuseScope reuseLayouts;
    QList<Error> errors;
    const auto pages = ILLayoutResolver::resolveUsingLayout(*this, source, errors, date);
    std::vector<ILGraphic::Ptr> graphics(pages.begin(), pages.end());
    // Any resolution error replaces all the pages with a single error page, so partial content is
    // never rendered.
    if (!errors.isEmpty()) {
        QStringList texts;
        for (const Error &error : errors)
            texts.append(error.localizedDescription());
        LayoutLog::error(QStringLiteral("Error: (%1)").arg(texts.join(QStringLiteral(", "))));
        graphics = { graphicWithErrors(errors) };
    }
    // This is reached only when resolution gave neither pages nor errors, because the error page
    // always adds one graphic.
    if (graphics.empty()) {
        Error::set(error, kErrorDomain, NoPagesErrorCode, QStringLiteral("The layout has no pages to render."));
        return {};
    }
    Error writing;
    const QByteArray pdf = ILGraphic::PDFDataForGraphics(graphics, &writing);
    // An empty result counts as a failure: the writer's error is logged and also passed to the
    // caller.
    if (pdf.isEmpty()) {
        LayoutLog::error(QStringLiteral("Error: %1").arg(writing.localizedDescription()));
        Error::set(error, writing);
    }
    return pdf;
}

QByteArray ILLayout::PDFDocumentWithDataSourceProvider(ILDataSourceProvider &provider, const QDateTime &date,
                                                       Error *error) const
{
    ILDataSource dataSource;
    // The provider fills a freshly made data source, which is then rendered like any other source.
    provider.prepareDataSource(dataSource);
    return PDFDocumentWithDataSource(dataSource, date, error);
}

ILGraphic::Ptr ILLayout::graphicWithErrors(const QList<Error> &errors)
{
    auto page = ILGraphic::make();
    // The page starts 10 high, which is the top and bottom insets with nothing between them.
    page->setBounds(QRectF(0, 0, kErrorPageWidth, 2 * kErrorPageInset));
    page->setLineWidth(kErrorPageLineWidth);
    page->setLineColor(Qt::red);
    page->setLineStyle(1);
    page->setBottomInset(kErrorPageInset);
    double y = kErrorPageInset;
    // Each text starts 10 high and is sized to its text, and the next one starts 2 points below
    // it. For example, texts 14 and 28 high sit at y 5 and y 21.
    for (const Error &error : errors) {
        auto text = ILGraphic::make();
        text->setShouldAdjustSizeToText(true);
        text->setBounds(QRectF(kErrorPageInset, y, kErrorTextWidth, 10));
        text->setPlainText(error.localizedDescription());
        page->addGraphic(text);
        y += text->height() + kErrorTextSpacing;
    }
    return page;
}
