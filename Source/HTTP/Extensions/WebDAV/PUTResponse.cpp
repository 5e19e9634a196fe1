/*
 * Writes a PUT upload, held in memory or in a temporary file, to the target through QSaveFile, so
 * the target is replaced only by a successful commit. The status is chosen after the write.
 */
#include "HTTP/Extensions/WebDAV/PUTResponse.h"

#include "HTTP/HTTPLog.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

PUTResponse::PUTResponse(const QString &filePath, const Headers &headers, const QByteArray &bodyData, const QString &bodyFile)
    : HTTPErrorResponse(0)
{
    // Header names are matched case-insensitively; a partial upload is refused with 400 before
    // anything is written, and the temporary body file is still removed.
    for (const auto &field : headers) {
        if (field.first.compare("Content-Range", Qt::CaseInsensitive) == 0) {
            HTTPLog::error(QStringLiteral("Content-Range not supported for upload to \"%1\"").arg(filePath));
            setStatus(400);
            if (!bodyFile.isEmpty())
                QFile::remove(bodyFile);
            return;
        }
    }
    // Taken before writing, since afterwards the file exists in every successful case; it picks
    // 201 or 200 at the end.
    const bool existed = QFileInfo::exists(filePath);
    // A folder at the target cannot be replaced by a file, so the upload fails with 403.
    bool ok = !QFileInfo(filePath).isDir();
    QSaveFile target(filePath);
    if (ok)
        ok = target.open(QIODevice::WriteOnly);
    if (ok && bodyFile.isEmpty()) {
        ok = target.write(bodyData) == bodyData.size();
    } else if (ok) {
        QFile source(bodyFile);
        ok = source.open(QIODevice::ReadOnly);
        // Copied in 64 KiB pieces so a large upload is never held in memory at once; a read error
        // (negative count) or a short write stops the loop.
        char buffer[64 * 1024];
        while (ok && !source.atEnd()) {
            const qint64 n = source.read(buffer, sizeof(buffer));
            ok = n >= 0 && target.write(buffer, n) == n;
        }
    }
    // Commit runs only if every write succeeded; otherwise cancelWriting discards the temporary
    // file and the old target stays as it was.
    ok = ok && target.commit();
    if (!ok)
        target.cancelWriting();
    if (!bodyFile.isEmpty())
        QFile::remove(bodyFile);
    if (!ok) {
        HTTPLog::error(QStringLiteral("Failed writing upload to \"%1\"").arg(filePath));
        setStatus(403);
        return;
    }
    setStatus(existed ? 200 : 201);
}
