// Helpers shared by the storage tests: small SQLite stores, file trees, archives read back entry by
// entry, a file system whose Trash and disk space the test controls, a scope that drops root's power to
// ignore file permissions and one that gives the test a temporary folder of its own.
#pragma once

#include "QtPrinters.h"
#include "Storage/Archive/ArchiveOutput.h"
#include "Storage/Package/StorageFileSystem.h"

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <ostream>
#include <utility>
#include <vector>

// Readable failure messages for Qt strings.
namespace StorageTest {

// Creates (or extends) an SQLite store at `path` with a table "rows" holding `values`.
void writeStore(const QString &path, const QStringList &values);
// The values of "rows", in insertion order; empty when the file is no readable store.
QStringList readStore(const QString &path);

void writeFile(const QString &path, const QByteArray &contents);
QByteArray readFile(const QString &path);
// Bytes that gzip cannot shrink, so archives of them reach the disk while they are written.
QByteArray incompressibleBytes(qint64 size, quint32 seed = 1);
// Every file and folder below `root`, as sorted relative paths ("Layouts", "Layouts/a/Data.plist").
QStringList treeOf(const QString &root);

struct ArchivedEntry
{
    QString path;
    bool isFolder = false;
    QByteArray data;
};
// The entries of an archive in their order (a folder's trailing "/" dropped), read through libarchive; *filter and
// *format (when given) receive the library's codes of the compression and the format.
std::vector<ArchivedEntry> readArchive(const QString &path, int *filter = nullptr, int *format = nullptr);

// An entry of a hand-made archive: kind 'f' file, 'd' folder, 'l' symbolic link (target in `data`),
// 'h' hard link (target in `data`), 'p' FIFO.
struct RawEntry
{
    char kind;
    QByteArray path;
    QByteArray data;
};
// Writes an archive with exactly these entries; `gzip` compresses, `zip` uses the zip format instead of tar.
void writeRawArchive(const QString &path, const std::vector<RawEntry> &entries, bool gzip = true, bool zip = false);

// An archive output that refuses every byte past `capacity`, as a full disk does.
class FullDiskOutput : public ArchiveOutput
{
public:
    FullDiskOutput(std::unique_ptr<ArchiveOutput> inner, qint64 capacity);
    bool write(const char *data, qint64 size) override;
    bool commit() override;
    void discard() override;
    QString errorString() const override;

private:
    std::unique_ptr<ArchiveOutput> m_inner;
    qint64 m_capacity;
    bool m_full = false;
};

// Moves to a Trash folder of the test's own, and can make the disk that archives go to full.
class TestFileSystem : public StorageFileSystem
{
public:
    explicit TestFileSystem(QString trashFolder);
    bool moveToTrash(const QString &path, QString *trashedPath, Error *error) override;
    std::unique_ptr<ArchiveOutput> createArchiveOutput(const QString &path, Error *error) override;

    // Archives opened from now on fail once this many bytes are written; negative lifts the limit.
    void setDiskCapacity(qint64 bytes) { m_capacity = bytes; }
    const QStringList &trashed() const { return m_trashed; }

private:
    QString m_trashFolder;
    qint64 m_capacity = -1;
    QStringList m_trashed;
};

// While it lives, file access on this thread is checked as an ordinary user would be: root (as in CI)
// otherwise reads and writes whatever the permission bits say. Does nothing for an ordinary user.
class UnprivilegedFileAccess
{
public:
    UnprivilegedFileAccess();
    ~UnprivilegedFileAccess();
    UnprivilegedFileAccess(const UnprivilegedFileAccess &) = delete;
    UnprivilegedFileAccess &operator=(const UnprivilegedFileAccess &) = delete;

private:
    bool m_dropped = false;
};

// While it lives, the temporary folder (QDir::tempPath(), through TMPDIR) is `path`, made when absent:
// a test then sees only the temporary files it makes itself, not those of suites running beside it.
class TemporaryPathOverride
{
public:
    explicit TemporaryPathOverride(const QString &path);
    ~TemporaryPathOverride();
    TemporaryPathOverride(const TemporaryPathOverride &) = delete;
    TemporaryPathOverride &operator=(const TemporaryPathOverride &) = delete;

private:
    QByteArray m_former;
};

// Makes `path` and everything below it readable (and folders searchable) by every user, so that the
// unprivileged access above reaches a test's fixture in its private temporary folder.
void openUpPermissions(const QString &path);

// Runs this test binary again as a second process, running only `testName` with `variables` added to
// the environment, and waits until it prints `marker`; false (with what it printed) when it never does.
bool startHelperProcess(QProcess &process, const QString &testName, const QMap<QString, QString> &variables,
                        const QByteArray &marker, QByteArray *output = nullptr);

} // namespace StorageTest
