/*
 * Shared helpers for the storage tests: they write and read small SQLite stores through an outside
 * connection, write files, make repeatable filler bytes, list folders, and read or hand-build
 * archives with libarchive. FullDiskOutput fails writes beyond a byte budget, and TestFileSystem
 * can wrap its archive outputs in one and moves trashed files into its own folder.
 * UnprivilegedFileAccess changes the thread's file-system ids and TemporaryPathOverride changes
 * TMPDIR, each for its own lifetime. startHelperProcess reruns this binary for a single test.
 */
#include "StorageTestSupport.h"
#include "OutsideConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace StorageTest {

namespace {

constexpr uid_t kNobody = 65534;

void exec(sqlite3 *db, const char *sql)
{
    char *message = nullptr;
    // A failed ASSERT here returns only from this helper; the caller carries on, but the test is
    // already marked failed.
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
}

} // namespace

void writeStore(const QString &path, const QStringList &values)
{
    QDir().mkpath(QFileInfo(path).path());
    sqlite3 *db = nullptr;
    ASSERT_EQ(openOutsideConnection(path, &db), SQLITE_OK);
    // DELETE journaling leaves no sidecar files once the connection closes, so folder listings see
    // only the store; the table is created only if absent, so a second call on the same path
    // appends rows.
    exec(db, "PRAGMA journal_mode=DELETE; CREATE TABLE IF NOT EXISTS rows (value TEXT)");
    for (const QString &value : values) {
        sqlite3_stmt *statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO rows VALUES (?)", -1, &statement, nullptr), SQLITE_OK);
        const QByteArray text = value.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text, since the QByteArray is destroyed at the
        // end of this iteration.
        sqlite3_bind_text(statement, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
}

QStringList readStore(const QString &path)
{
    QStringList values;
    sqlite3 *db = nullptr;
    // A store that cannot be opened or has no rows table reads as an empty list.
    if (openOutsideConnection(path, &db, SQLITE_OPEN_READONLY) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT value FROM rows ORDER BY rowid", -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW)
                values.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return values;
}

void writeFile(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(contents), contents.size());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray incompressibleBytes(qint64 size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = seed;
    for (qint64 index = 0; index < size; ++index) {
        state = state * 1664525u + 1013904223u; // a fixed generator keeps the bytes the same on every run
        // The top byte is kept because the low bits of a power-of-two-modulus generator repeat
        // with short periods.
        bytes[index] = char(state >> 24);
    }
    return bytes;
}

QStringList treeOf(const QString &root)
{
    QStringList paths;
    // Hidden and system entries and subfolders are included, so leftover dot-files or journals
    // show up; folders are listed too, e.g. a/b.txt gives "a" and "a/b.txt".
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext())
        paths.append(base.relativeFilePath(it.next()));
    paths.sort();
    return paths;
}

std::vector<ArchivedEntry> readArchive(const QString &path, int *filter, int *format)
{
    std::vector<ArchivedEntry> entries;
    archive *reader = archive_read_new();
    archive_read_support_filter_all(reader);
    archive_read_support_format_all(reader);
    // On failure this adds a non-fatal test failure and returns no entries.
    if (archive_read_open_filename(reader, QFile::encodeName(path).constData(), 8192) != ARCHIVE_OK) {
        ADD_FAILURE() << "cannot open " << path.toStdString() << ": " << archive_error_string(reader);
        archive_read_free(reader);
        return entries;
    }
    archive_entry *entry = nullptr;
    while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
        ArchivedEntry item;
        item.path = QString::fromUtf8(archive_entry_pathname_utf8(entry));
        item.isFolder = archive_entry_filetype(entry) == AE_IFDIR;
        // Folder names stored with a trailing slash, such as "docs/", become "docs".
        if (item.path.endsWith('/'))
            item.path.chop(1);
        char buffer[4096];
        la_ssize_t count;
        while ((count = archive_read_data(reader, buffer, sizeof buffer)) > 0)
            item.data.append(buffer, count);
        entries.push_back(item);
    }
    // Filter and format are read after all headers, once libarchive has detected them; filter
    // index 0 is the outermost one, such as gzip.
    if (filter)
        *filter = archive_filter_code(reader, 0);
    if (format)
        *format = archive_format(reader);
    archive_read_free(reader);
    return entries;
}

void writeRawArchive(const QString &path, const std::vector<RawEntry> &entries, bool gzip, bool zip)
{
    archive *writer = archive_write_new();
    if (gzip)
        archive_write_add_filter_gzip(writer);
    if (zip)
        archive_write_set_format_zip(writer);
    else
        archive_write_set_format_pax_restricted(writer);
    ASSERT_EQ(archive_write_open_filename(writer, QFile::encodeName(path).constData()), ARCHIVE_OK);
    for (const RawEntry &raw : entries) {
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, raw.path.constData());
        archive_entry_set_perm(entry, 0644);
        // Kinds: 'f' is a file with raw.data as contents, 'd' a folder, 'l' a symlink and 'h' a
        // hard link, both pointing at raw.data, and 'p' a FIFO.
        switch (raw.kind) {
        case 'f':
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, raw.data.size());
            break;
        case 'd':
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
            break;
        case 'l':
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, raw.data.constData());
            break;
        case 'h':
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, raw.data.constData());
            break;
        case 'p':
            archive_entry_set_filetype(entry, AE_IFIFO);
            break;
        }
        ASSERT_EQ(archive_write_header(writer, entry), ARCHIVE_OK) << archive_error_string(writer);
        if (raw.kind == 'f')
            archive_write_data(writer, raw.data.constData(), size_t(raw.data.size()));
        archive_entry_free(entry);
    }
    // Closing writes the archive trailer and flushes the gzip stream, so the file is complete only
    // after this.
    ASSERT_EQ(archive_write_close(writer), ARCHIVE_OK);
    archive_write_free(writer);
}

FullDiskOutput::FullDiskOutput(std::unique_ptr<ArchiveOutput> inner, qint64 capacity)
    : m_inner(std::move(inner))
    , m_capacity(capacity)
{ }

bool FullDiskOutput::write(const char *data, qint64 size)
{
    // A write larger than what remains fails whole and writes nothing: with 100 bytes, writes of
    // 60 then 50 leave 40 and then fail. Once full, commit fails and errorString reports no space.
    if (size > m_capacity) {
        m_full = true;
        return false;
    }
    m_capacity -= size;
    return m_inner->write(data, size);
}

bool FullDiskOutput::commit()
{
    return !m_full && m_inner->commit();
}

void FullDiskOutput::discard()
{
    m_inner->discard();
}

QString FullDiskOutput::errorString() const
{
    return m_full ? QStringLiteral("No space left on device") : m_inner->errorString();
}

TestFileSystem::TestFileSystem(QString trashFolder)
    : m_trashFolder(std::move(trashFolder))
{
    QDir().mkpath(m_trashFolder);
}

bool TestFileSystem::moveToTrash(const QString &path, QString *trashedPath, Error *error)
{
    // Each trashed name is prefixed with the count of earlier ones, so same-named files don't
    // collide: two report.db become 0-report.db and 1-report.db.
    const QString destination = m_trashFolder + QLatin1Char('/') + QString::number(m_trashed.size()) + QLatin1Char('-')
        + QFileInfo(path).fileName();
    if (!QDir().rename(path, destination))
        return Error::set(error, Error::kAppDomain, Error::kAppCode, QStringLiteral("cannot trash %1").arg(path));
    m_trashed.append(destination);
    if (trashedPath)
        *trashedPath = destination;
    return true;
}

std::unique_ptr<ArchiveOutput> TestFileSystem::createArchiveOutput(const QString &path, Error *error)
{
    std::unique_ptr<ArchiveOutput> output = StorageFileSystem::createArchiveOutput(path, error);
    // A negative capacity means no limit, so the base output is returned unwrapped, as is a null
    // one.
    if (!output || m_capacity < 0)
        return output;
    // Each output gets the whole capacity as its own budget; outputs don't share it.
    return std::make_unique<FullDiskOutput>(std::move(output), m_capacity);
}

UnprivilegedFileAccess::UnprivilegedFileAccess()
{
    if (::geteuid() != 0)
        return;
    // The file-system ids are per thread and, once not 0, no longer carry root's override of permissions.
    ::setfsgid(kNobody);
    ::setfsuid(kNobody);
    m_dropped = true;
}

UnprivilegedFileAccess::~UnprivilegedFileAccess()
{
    if (!m_dropped)
        return;
    ::setfsuid(0);
    ::setfsgid(0);
}

TemporaryPathOverride::TemporaryPathOverride(const QString &path)
    : m_former(qgetenv("TMPDIR"))
{
    QDir().mkpath(path);
    qputenv("TMPDIR", QFile::encodeName(path));
}

TemporaryPathOverride::~TemporaryPathOverride()
{
    if (m_former.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", m_former);
}

// Opens up the given path, then every entry below it. Each parent is changed before its entries,
// so the walk can enter folders that were unreadable; folders get 0755, everything else 0644.
void openUpPermissions(const QString &path)
{
    ::chmod(QFile::encodeName(path).constData(), QFileInfo(path).isDir() ? 0755 : 0644);
    if (!QFileInfo(path).isDir())
        return;
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString item = it.next();
        ::chmod(QFile::encodeName(item).constData(), QFileInfo(item).isDir() ? 0755 : 0644);
    }
}

bool startHelperProcess(QProcess &process, const QString &testName, const QMap<QString, QString> &variables,
                        const QByteArray &marker, QByteArray *output)
{
    constexpr int kHelperTimeoutMilliseconds = 60000;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        environment.insert(it.key(), it.value());
    process.setProcessEnvironment(environment);
    // Reruns this same test binary, limited to the one named test.
    process.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--gtest_filter=") + testName });
    if (!process.waitForStarted(kHelperTimeoutMilliseconds))
        return false;
    QByteArray printed;
    // Stops once the marker is seen, or when no output arrives within the timeout or the process
    // ends; the process is left running for the caller.
    while (!printed.contains(marker) && process.waitForReadyRead(kHelperTimeoutMilliseconds))
        printed += process.readAllStandardOutput();
    if (output)
        *output = printed;
    return printed.contains(marker);
}

} // namespace StorageTest
