// The description of one log file: its path, name, dates, size and archived mark, read from the file
// system on first use and cached until reset(). A value; use one instance from one thread at a time.
#pragma once

#include <QDateTime>
#include <QFileInfo>
#include <QString>

#include <optional>

class LGLogFileInfo
{
public:
    // The archived mark: an extended attribute "user." + this name, or, where the file system refuses
    // user attributes, a hidden marker file "." + file name + "." + this name beside the log file.
    static const QByteArray kArchivedAttributeName; // "ambrel.log.archived"

    explicit LGLogFileInfo(const QString &filePath);
    static LGLogFileInfo logFileWithPath(const QString &filePath) { return LGLogFileInfo(filePath); }

    const QString &filePath() const { return m_filePath; }
    QString fileName() const;
    const QFileInfo &fileAttributes() const;
    // When the file was made: the minute its name records, refined by the file system's birth time when
    // that falls in the same minute; without a dated name, the birth or else the modification time.
    QDateTime creationDate() const;
    QDateTime modificationDate() const;
    quint64 fileSize() const;
    // Seconds from creation to `now`.
    double age(const QDateTime &now) const;
    // The number a name carries before ".log" when its minute was taken (" 2", " 3" ...), 1 otherwise.
    int sequenceNumber() const;

    bool isArchived() const;
    void setIsArchived(bool archived);

    void reset();
    // Renames within the folder, replacing a file of the new name; false (and reported) on failure.
    bool renameFile(const QString &newFileName);

    bool hasExtendedAttributeWithName(const QByteArray &name) const;
    bool addExtendedAttributeWithName(const QByteArray &name);
    bool removeExtendedAttributeWithName(const QByteArray &name);

    bool operator==(const LGLogFileInfo &other) const { return m_filePath == other.m_filePath; }
    // Orderings that put the newer file first (creation ties go to the higher sequence number).
    static bool reverseCompareByCreationDate(const LGLogFileInfo &a, const LGLogFileInfo &b);
    static bool reverseCompareByModificationDate(const LGLogFileInfo &a, const LGLogFileInfo &b);

    // The name's minute in UTC, or an invalid date when the name carries none.
    static QDateTime dateFromFileName(const QString &fileName);

    QString description(const QDateTime &now = QDateTime::currentDateTime()) const;

private:
    QString markerPath(const QByteArray &name) const;

    QString m_filePath;
    mutable std::optional<QFileInfo> m_fileAttributes;
    mutable std::optional<QDateTime> m_creationDate;
};
