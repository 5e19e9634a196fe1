// A database package of the application's model at the scale of a business after ten years of work, for
// the benchmarks that read, count, search and change it. It is made through the application's own code:
// the new-database creator with its default content (layouts included), then clients, catalogue items and
// documents made by the document controllers, with a mix of types, statuses, ten years of dates, many
// documents finalised and most of the invoices among them paid. Made once per shape and kept under the
// build folder (bench-data/), so later runs and other benchmark binaries reuse it; a package that was
// not finished is never reused. Main thread only.
//
//     const LargeDatabase &database = LargeDatabase::standard();          // 100,000 documents
//     auto coordinator = std::make_shared<PersistentStoreCoordinator>(AmbrelModel::currentModel());
//     coordinator->addPersistentStore(database.storePath());
#pragma once

#include "Storage/Document/INDocumentServices.h"

#include <QDate>
#include <QString>

#include <memory>

class UserDefaults;

class LargeDatabase
{
public:
    struct Shape
    {
        int documents = 100'000;
        int linesPerDocument = 10;
        int clients = 2'000;
        int items = 500;
    };

    // Documents are dated from firstDay() to lastDay(); benchmarks that count "this month" or "overdue"
    // take lastDay() as today.
    static QDate firstDay();
    static QDate lastDay();
    // The device whose store the package holds.
    static const QString kDeviceID; // "BENCHDEVICE"

    // The package of this shape, made now when the build folder has none yet (which takes a while:
    // progress goes to stderr). A failure to make it is fatal.
    explicit LargeDatabase(const Shape &shape);
    ~LargeDatabase();
    LargeDatabase(const LargeDatabase &) = delete;
    LargeDatabase &operator=(const LargeDatabase &) = delete;

    // The default shape, made once per process.
    static const LargeDatabase &standard();
    // The standard database, or one of AMBREL_LARGE_DATABASE_DOCUMENTS documents when that is set (made
    // once per size), for benchmarks that can run at another scale.
    static const LargeDatabase &forBenchmarks();

    const Shape &shape() const { return m_shape; }
    // The package folder "<...>.ambreldb3"; benchmarks must not change it (copy it first).
    const QString &packagePath() const { return m_packagePath; }
    // The package's SQLite store, for a coordinator of its own or for bare sqlite3.
    QString storePath() const;
    // Copies the store to `folder` (created when missing) for a benchmark that changes it; the copy's path.
    QString copyStore(const QString &folder) const;
    // Services that open the package as a database document on kDeviceID, without sync or backups
    // outside the build folder. They stay valid while this object lives.
    INDocumentServices services() const;

private:
    void generate(const QString &packagePath) const;
    // The package of the same shape written by an earlier model version, migrated into `packagePath`
    // instead of making the database again; false when there is none.
    bool migrateEarlier(const QString &packagePath, const QString &key) const;

    Shape m_shape;
    QString m_packagePath;
    std::unique_ptr<UserDefaults> m_defaults;
};
