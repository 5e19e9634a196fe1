// Helpers of the layout tests: PDF tools run as real peers (qpdf, pdftotext, zbarimg), texts with
// placeholders, and small layouts built in code.
#pragma once

#include "Layout/Document/ILLayout.h"
#include "Layout/Graphics/ILGraphic.h"
#include "Layout/Placeholders/ILPlaceholder.h"
#include "Layout/Placeholders/PlaceholderAttachments.h"
#include "Platform/Pdf/PdfToolSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace LayoutTestSupport {

using PdfToolSupport::qpdfCheckPasses;
using PdfToolSupport::runTool;
using PdfToolSupport::ToolResult;

// The text of the PDF, its layout kept (columns stay on their lines).
inline QString textOf(const QByteArray &pdf)
{
    return runTool(QStringLiteral("pdftotext"),
                   { QStringLiteral("-layout"), QStringLiteral("IN"), QStringLiteral("-") }, pdf)
        .output;
}

// The texts of every QR symbol on the PDF's first page, decoded by zbarimg from a 200 dpi rendering.
inline QString decodedQRCodesOfFirstPage(const QByteArray &pdf)
{
    QTemporaryDir dir;
    QFile in(dir.filePath(QStringLiteral("page.pdf")));
    if (!in.open(QIODevice::WriteOnly))
        return {};
    in.write(pdf);
    in.close();
    QProcess render;
    render.start(QStringLiteral("pdftoppm"),
                 { QStringLiteral("-r"), QStringLiteral("200"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                   in.fileName(), dir.filePath(QStringLiteral("page")) });
    if (!render.waitForFinished(60000))
        return {};
    QProcess decode;
    decode.start(QStringLiteral("zbarimg"),
                 { QStringLiteral("--quiet"), QStringLiteral("--raw"), dir.filePath(QStringLiteral("page.png")) });
    decode.waitForFinished(60000);
    return QString::fromUtf8(decode.readAllStandardOutput()).trimmed();
}

// A graphic with these bounds, not yet on a page.
inline ILGraphic::Ptr graphicAt(double x, double y, double w, double h)
{
    auto graphic = ILGraphic::make();
    graphic->setBounds(QRectF(x, y, w, h));
    return graphic;
}

// A key-path placeholder "object.key.path" as one attachment character.
inline AttributedString placeholderText(const QString &path, const std::function<void(ILPlaceholder &)> &setup = {},
                                        const TextAttributes &attributes = {})
{
    const qsizetype dot = path.indexOf(QLatin1Char('.'));
    auto placeholder = dot < 0 ? ILPlaceholder::placeholderWithKeyPath(path, QString())
                               : ILPlaceholder::placeholderWithKeyPath(path.mid(dot + 1), path.left(dot));
    if (setup)
        setup(*placeholder);
    return PlaceholderAttachments::attributedStringWithPlaceholder(*placeholder, attributes);
}

// Literal text followed by a placeholder (and more literal text).
inline AttributedString labelled(const QString &before, const QString &path, const QString &after = {})
{
    AttributedString text(before);
    text.append(placeholderText(path));
    if (!after.isEmpty())
        text.append(after, {});
    return text;
}

} // namespace LayoutTestSupport
