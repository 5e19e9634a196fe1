// A store of the application's model for the interchange tests, with a helper that fills it with every
// kind of object the interchange file carries, and helpers to export, import and compare files.
#pragma once

#include "Model/ModelFixture.h"

#include "Interchange/XML/INXMLExporter.h"
#include "Interchange/XML/INXMLImportController.h"
#include "Interchange/XML/INXMLImportProgress.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>

class InterchangeTest : public ModelTest
{
protected:
    // Every kind of object, linked as in a real database; dates at midnight in Berlin on both sides of
    // the spring daylight-saving change.
    void fillDatabase();

    QString exportToFile(ManagedObjectContext &source, const QString &name)
    {
        const QString file = path(name);
        Error error;
        EXPECT_TRUE(INXMLExporter(source).exportAll(file, &error)) << error.toString().toStdString();
        return file;
    }

    static QByteArray contents(const QString &file)
    {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    void writeFile(const QString &file, const QByteArray &bytes)
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }

    // Ends the transaction of `other` (a connection of the test's own) from a call queued to the main
    // thread, and notes that it did: a store held until the main thread turns its event loop.
    static void commitWhenTheMainThreadTurns(sqlite3 *other, bool *committed)
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [other, committed] {
                EXPECT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
                *committed = true;
            },
            Qt::QueuedConnection);
    }

    // A coordinator of its own on the database file `name`; the caller decides how long it stays open.
    std::shared_ptr<PersistentStoreCoordinator> openedStore(const QString &name)
    {
        auto coordinator = std::make_shared<PersistentStoreCoordinator>(model());
        Error error;
        EXPECT_TRUE(coordinator->addPersistentStore(path(name), &error)) << error.toString().toStdString();
        return coordinator;
    }

    // A second, empty database beside the first, open to the end of the test.
    std::unique_ptr<ManagedObjectContext> emptyDatabase(const QString &name)
    {
        auto second = openedStore(name);
        auto context = std::make_unique<ManagedObjectContext>();
        context->setPersistentStoreCoordinator(second);
        m_coordinators.push_back(second);
        return context;
    }

    // The ids of a file renumbered by first appearance, so files of two databases compare.
    static QString normalisedIds(const QByteArray &file)
    {
        QString text = QString::fromUtf8(file);
        static const QRegularExpression ids(QStringLiteral("(id|ref|typeRef)=\"([A-Za-z]+)(\\d+)\""));
        QHash<QString, int> numbers;
        QString result;
        qsizetype last = 0;
        for (auto it = ids.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            const QString id = match.captured(2) + match.captured(3);
            const int number = int(numbers.value(id, int(numbers.size())));
            numbers.insert(id, number);
            result += text.mid(last, match.capturedStart() - last);
            result += QStringLiteral("%1=\"%2#%3\"").arg(match.captured(1), match.captured(2)).arg(number);
            last = match.capturedEnd();
        }
        result += text.mid(last);
        return result;
    }

    qsizetype count(ManagedObjectContext &in, const char *entity)
    {
        return in.countForFetchRequest(FetchRequest(QString::fromLatin1(entity)));
    }

private:
    std::vector<std::shared_ptr<PersistentStoreCoordinator>> m_coordinators;
};

// Records what the import shows; cancels after `cancelAfter` elements when set.
class RecordingProgress : public INXMLImportProgress
{
public:
    void showProgress(const QString &title, qint64 maximum) override
    {
        titles.append(title);
        this->maximum = maximum;
    }
    void setProgress(const QString &title, qint64 value) override
    {
        titles.append(title);
        values.append(value);
    }
    bool isCancelled() const override { return cancelAfter >= 0 && values.size() >= cancelAfter; }
    void closeProgress() override { ++closed; }

    QStringList titles;
    QList<qint64> values;
    qint64 maximum = 0;
    int cancelAfter = -1;
    int closed = 0;
};

// The application's automatic save (and the sync after it): a timer of interval 0 started by every
// change and save of the context, saving the context when it fires.
class ScheduledSave
{
public:
    explicit ScheduledSave(ManagedObjectContext &context)
        : m_context(context)
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            ++fired;
            if (m_context.hasChanges()) {
                EXPECT_TRUE(m_context.save());
            }
        });
        QObject::connect(&context, &ManagedObjectContext::objectsDidChange, &m_timer, [this] { m_timer.start(0); });
        QObject::connect(&context, &ManagedObjectContext::didSave, &m_timer, [this] { m_timer.start(0); });
    }

    void schedule() { m_timer.start(0); }
    int fired = 0;

private:
    ManagedObjectContext &m_context;
    QTimer m_timer;
};

// A progress window that turns the whole event loop whenever the work asks whether to stop, as one
// would on a platform that cannot leave timers out; it notes what the automatic save did by then.
class LoopTurningProgress : public RecordingProgress
{
public:
    explicit LoopTurningProgress(const ScheduledSave &save)
        : m_save(save)
    {
    }

    bool isCancelled() const override
    {
        QCoreApplication::processEvents();
        ++turns;
        savesDuringTheWork = std::max(savesDuringTheWork, m_save.fired);
        return RecordingProgress::isCancelled();
    }

    mutable int turns = 0;
    mutable int savesDuringTheWork = 0;

private:
    const ScheduledSave &m_save;
};
