// Where the bytes of an archive being written go. The file output writes beside its target and renames
// into place on commit, so a failed archive leaves no partial file and an existing file untouched.
// Owned by one writer; used on that writer's thread.
#pragma once

#include "Platform/Core/Error.h"

#include <QSaveFile>
#include <QString>

#include <memory>

class ArchiveOutput
{
public:
    virtual ~ArchiveOutput() = default;

    // Writes all `size` bytes, or returns false with errorString() telling why.
    [[nodiscard]] virtual bool write(const char *data, qint64 size) = 0;
    // Makes what was written the finished file; false (and nothing left behind) when that fails.
    [[nodiscard]] virtual bool commit() = 0;
    // Drops everything written; afterwards nothing of this output is on disk.
    virtual void discard() = 0;
    virtual QString errorString() const = 0;
};

class FileArchiveOutput : public ArchiveOutput
{
public:
    // The output for the archive at `path`, or null and *error when no file can be written there.
    static std::unique_ptr<FileArchiveOutput> open(const QString &path, Error *error = nullptr);

    bool write(const char *data, qint64 size) override;
    bool commit() override;
    void discard() override;
    QString errorString() const override;

private:
    explicit FileArchiveOutput(const QString &path);

    QSaveFile m_file;
    QString m_error;
};
