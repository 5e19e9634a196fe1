/*
 * String helpers built on Qt: percent-encoding through QUrl, grapheme-aware truncation through
 * QTextBoundaryFinder, file-name cleanup, and a look at the file system for a free numbered name.
 */
#include "Additions/StringAdditions.h"

#include <QFileInfo>
#include <QTextBoundaryFinder>
#include <QUrl>

namespace StringAdditions {

QString urlEncoded(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!$'()*,;:@/")));
}

QString stringByTruncatingAt(const QString &text, qsizetype length)
{
    if (length < 0)
        length = 0;
    // Text no longer than `length` comes back unchanged, with no "..." added.
    if (length >= text.size())
        return text;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.setPosition(length);
    qsizetype end = length;
    // When the cut falls inside a grapheme, the end moves forward to that grapheme's end;
    // toNextBoundary answers -1 when there is no further boundary.
    if (!graphemes.isAtBoundary()) {
        const qsizetype next = graphemes.toNextBoundary();
        end = next < 0 ? text.size() : next;
    }
    // Widening can reach the end of the text; then nothing is dropped and no ellipsis is added.
    if (end >= text.size())
        return text;
    return text.left(end) + QStringLiteral("...");
}

QString stringByNormalizingPath(const QString &name)
{
    QString result = name;
    for (const QChar c : {u' ', u'?', u'/', u'*', u'#'})
        result.replace(c, u'_');
    return result.trimmed();
}

QString alternatePathIfFileExists(const QString &path)
{
    if (!QFileInfo::exists(path))
        return path;
    const QFileInfo info(path);
    const QString fileName = info.fileName();
    // A leading dot starts a hidden name, not an extension.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const bool hasExtension = dot > 0;
    // The stem is the path without its extension: "/a/Invoice.pdf" gives "/a/Invoice" and ".pdf",
    // while ".profile" keeps its whole name as the stem.
    const QString stem = path.left(path.size() - fileName.size() + (hasExtension ? dot : fileName.size()));
    const QString extension = hasExtension ? fileName.mid(dot) : QString();
    // The loop checks one candidate per pass and stops at the first name that is free.
    for (qint64 counter = 1;; ++counter) {
        const QString candidate = QStringLiteral("%1(%2)%3").arg(stem).arg(counter).arg(extension);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

} // namespace StringAdditions
