/*
 * Wraps the path of one log file with lazily cached file attributes and creation date, both kept
 * until reset. The creation date comes from a minute-precision stamp in the file name, refined by
 * the file's birth time, or else from the file system alone. The archived mark is a user extended
 * attribute, or a hidden marker file beside the log file where the file system refuses such
 * attributes; renaming carries the marker along. The static comparators order infos newest first,
 * for sorting by the file manager.
 */
#include "Logging/LGLogFileInfo.h"

#include "Logging/LGSystemLog.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <sys/xattr.h>

const QByteArray LGLogFileInfo::kArchivedAttributeName = QByteArrayLiteral("ambrel.log.archived");

namespace {
constexpr int kSecondsPerMinute = 60;

const QRegularExpression &datedName()
{
    // Group 1 is the stamp, group 2 an optional sequence number before the ".log" ending.
    static const QRegularExpression pattern(QStringLiteral(R"( (\d{4}-\d{2}-\d{2} \d{2}-\d{2})(?: (\d+))?\.log$)"));
    return pattern;
}

QByteArray userAttribute(const QByteArray &name)
{
    // Prefixed with the "user." namespace, the one open to unprivileged processes on Linux.
    return "user." + name;
}

// Whether the file system refuses user attributes on this file (the mark then goes into a marker file).
bool attributesUnsupported(int error)
{
    return error == ENOTSUP || error == EPERM;
}
} // namespace

LGLogFileInfo::LGLogFileInfo(const QString &filePath)
    : m_filePath(filePath)
{ }

QString LGLogFileInfo::fileName() const
{
    return QFileInfo(m_filePath).fileName();
}

const QFileInfo &LGLogFileInfo::fileAttributes() const
{
    // Cached once and stale afterwards until reset is called.
    if (!m_fileAttributes)
        m_fileAttributes = QFileInfo(m_filePath);
    return *m_fileAttributes;
}

QDateTime LGLogFileInfo::dateFromFileName(const QString &fileName)
{
    const QRegularExpressionMatch match = datedName().match(fileName);
    if (!match.hasMatch())
        return {};
    // Read as UTC from the start: read as local time first, a name in the hour a clock change skips
    // would be moved or refused.
    const QString text = match.captured(1);
    // The first ten characters hold the day, those after the separating blank the hour and minute;
    // out-of-range values such as a 13th month give an invalid date.
    const QDate day = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(text.mid(11), QStringLiteral("HH-mm"));
    if (!day.isValid() || !time.isValid())
        return {};
    return QDateTime(day, time, Qt::UTC);
}

int LGLogFileInfo::sequenceNumber() const
{
    const QRegularExpressionMatch match = datedName().match(fileName());
    // A name ending in " 3.log" after the stamp gives 3; no number gives 1.
    return match.hasMatch() && !match.captured(2).isEmpty() ? match.captured(2).toInt() : 1;
}

QDateTime LGLogFileInfo::creationDate() const
{
    if (m_creationDate)
        return *m_creationDate;
    const QDateTime named = dateFromFileName(fileName());
    const QDateTime born = fileAttributes().birthTime();
    QDateTime date;
    if (named.isValid())
        date = born.isValid() && born >= named && born < named.addSecs(kSecondsPerMinute) ? born : named;
    else
        date = born.isValid() ? born : fileAttributes().lastModified();
    m_creationDate = date;
    return date;
}

QDateTime LGLogFileInfo::modificationDate() const
{
    return fileAttributes().lastModified();
}

quint64 LGLogFileInfo::fileSize() const
{
    return quint64(fileAttributes().size());
}

double LGLogFileInfo::age(const QDateTime &now) const
{
    // In seconds, with fractions; negative when now precedes the creation date.
    return double(creationDate().msecsTo(now)) / 1000.0;
}

QString LGLogFileInfo::markerPath(const QByteArray &name) const
{
    const QFileInfo info(m_filePath);
    // A dot-prefixed file in the same folder, named from the log file's name and the attribute
    // name.
    return info.dir().filePath(QLatin1Char('.') + info.fileName() + QLatin1Char('.') + QString::fromUtf8(name));
}

bool LGLogFileInfo::isArchived() const
{
    return hasExtendedAttributeWithName(kArchivedAttributeName);
}

void LGLogFileInfo::setIsArchived(bool archived)
{
    if (archived)
        addExtendedAttributeWithName(kArchivedAttributeName);
    else
        removeExtendedAttributeWithName(kArchivedAttributeName);
}

bool LGLogFileInfo::hasExtendedAttributeWithName(const QByteArray &name) const
{
    const QByteArray path = QFile::encodeName(m_filePath);
    // With a null buffer and size 0, getxattr returns the value's length, 0 for an empty mark; any
    // failure falls through to the marker file.
    if (::getxattr(path.constData(), userAttribute(name).constData(), nullptr, 0) >= 0)
        return true;
    return QFile::exists(markerPath(name));
}

bool LGLogFileInfo::addExtendedAttributeWithName(const QByteArray &name)
{
    const QByteArray path = QFile::encodeName(m_filePath);
    if (::setxattr(path.constData(), userAttribute(name).constData(), "", 0, 0) == 0)
        return true;
    const int error = errno;
    if (attributesUnsupported(error)) {
        QFile marker(markerPath(name));
        // Opening for writing creates the empty marker file.
        if (marker.open(QIODevice::WriteOnly))
            return true;
    }
    LGSystemLog::reportError(
        QStringLiteral("LGLogFileInfo: setxattr(%1, %2): error = %3")
            .arg(QString::fromUtf8(name), fileName(), QString::fromLocal8Bit(std::strerror(error))));
    return false;
}

bool LGLogFileInfo::removeExtendedAttributeWithName(const QByteArray &name)
{
    const QByteArray path = QFile::encodeName(m_filePath);
    // The marker goes first regardless, so both forms of the mark are cleared.
    QFile::remove(markerPath(name));
    if (::removexattr(path.constData(), userAttribute(name).constData()) == 0)
        return true;
    const int error = errno;
    // ENODATA means the attribute was absent, which already is the wanted result.
    if (error == ENODATA || attributesUnsupported(error))
        return true;
    LGSystemLog::reportError(
        QStringLiteral("LGLogFileInfo: removexattr(%1, %2): error = %3")
            .arg(QString::fromUtf8(name), fileName(), QString::fromLocal8Bit(std::strerror(error))));
    return false;
}

void LGLogFileInfo::reset()
{
    m_fileAttributes.reset();
    m_creationDate.reset();
}

bool LGLogFileInfo::renameFile(const QString &newFileName)
{
    if (newFileName == fileName())
        return true;
    const QDir folder = QFileInfo(m_filePath).dir();
    const QString newPath = folder.filePath(newFileName);
    // A file under the new name is removed first, since QFile::rename does not overwrite.
    if (QFile::exists(newPath) && !QFile::remove(newPath)) {
        LGSystemLog::reportError(QStringLiteral("LGLogFileInfo: Error deleting archive (%1): %2")
                                     .arg(newFileName, QStringLiteral("the file could not be removed")));
        return false;
    }
    QFile file(m_filePath);
    if (!file.rename(newPath)) {
        LGSystemLog::reportError(
            QStringLiteral("LGLogFileInfo: Error renaming file (%1): %2").arg(fileName(), file.errorString()));
        return false;
    }
    // A marker file travels with its log file.
    const QString oldMarker = markerPath(kArchivedAttributeName);
    m_filePath = newPath;
    if (QFile::exists(oldMarker))
        QFile::rename(oldMarker, markerPath(kArchivedAttributeName));
    // The cached attributes and name-derived date belong to the old file.
    reset();
    return true;
}

bool LGLogFileInfo::reverseCompareByCreationDate(const LGLogFileInfo &a, const LGLogFileInfo &b)
{
    const QDateTime first = a.creationDate();
    const QDateTime second = b.creationDate();
    if (first != second)
        return first > second;
    // Equal dates fall back to the sequence number, higher first: " 2" comes before an unnumbered
    // name.
    return a.sequenceNumber() > b.sequenceNumber();
}

bool LGLogFileInfo::reverseCompareByModificationDate(const LGLogFileInfo &a, const LGLogFileInfo &b)
{
    return a.modificationDate() > b.modificationDate();
}

QString LGLogFileInfo::description(const QDateTime &now) const
{
    const bool exists = fileAttributes().exists();
    auto dateText = [](const QDateTime &date) { return date.isValid() ? date.toString(Qt::ISODateWithMs) : QString(); };
    // For a missing file every field but the path and name is left blank; isArchived prints as 0
    // or 1.
    return QStringLiteral("{\n    filePath = \"%1\";\n    fileName = \"%2\";\n    fileAttributes = \"%3\";\n"
                          "    creationDate = \"%4\";\n    modificationDate = \"%5\";\n    fileSize = \"%6\";\n"
                          "    age = \"%7\";\n    isArchived = \"%8\";\n}")
        .arg(m_filePath, fileName(), exists ? QStringLiteral("exists") : QString(),
             exists ? dateText(creationDate()) : QString(), exists ? dateText(modificationDate()) : QString(),
             exists ? QString::number(fileSize()) : QString(), exists ? QString::number(age(now)) : QString(),
             exists ? QString::number(isArchived()) : QString());
}
