// A small library model (data/Library1.json) with entity classes that record their lifecycle hooks, and a
// fixture that opens a fresh store for each test in a temporary folder.
#pragma once

#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/ObjectClassRegistry.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "TestData.h"

#include <QCoreApplication>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

// Records every hook call as "<hook>" in `calls`, and in willSave what the object says about itself.
class RecordingObject : public ManagedObject
{
public:
    QStringList calls;
    QStringList willSaveStates; // "inserted", "updated" or "deleted", with the changed keys
    QVariantMap changedInWillSave;
    QList<int> invalidatedSlots; // what the context's dependency index invalidated

    void invalidateDependentValue(int slot) override { invalidatedSlots << slot; }

    void awakeFromInsert() override { calls << QStringLiteral("awakeFromInsert"); }
    void awakeFromFetch() override { calls << QStringLiteral("awakeFromFetch"); }
    void willSave() override
    {
        calls << QStringLiteral("willSave");
        const QString state = isInserted() ? QStringLiteral("inserted")
            : isUpdated()                  ? QStringLiteral("updated")
            : isDeleted()                  ? QStringLiteral("deleted")
                                           : QStringLiteral("none");
        changedInWillSave = changedValues();
        QStringList keys = changedInWillSave.keys();
        keys.sort();
        willSaveStates << state + QLatin1Char(':') + keys.join(QLatin1Char(','));
    }
    void didSave() override { calls << QStringLiteral("didSave"); }
    void prepareForDeletion() override { calls << QStringLiteral("prepareForDeletion"); }
    void awakeFromUndo() override { calls << QStringLiteral("awakeFromUndo"); }
    void willTurnIntoFault() override { calls << QStringLiteral("willTurnIntoFault"); }
};

class TestAuthor : public RecordingObject
{
public:
    QString name() const { return value(QStringLiteral("name")).toString(); }
    void setName(const QString &name) { setValue(name, QStringLiteral("name")); }
};

// "summary" is computed from the title and the author's name and declares both as what affects it;
// "shout" exists only through the undefined-key hooks.
class TestBook : public RecordingObject
{
public:
    QString title() const { return value(QStringLiteral("title")).toString(); }
    void setTitle(const QString &title) { setValue(title, QStringLiteral("title")); }
    TestAuthor *author() const { return relatedObject<TestAuthor>(QStringLiteral("author")); }

    QVariant valueForKey(const QString &key) const override
    {
        if (key == QLatin1String("summary"))
            return title() + QStringLiteral(" by ") + (author() ? author()->name() : QString());
        return ManagedObject::valueForKey(key);
    }
    QVariant valueForUndefinedKey(const QString &key) const override
    {
        return key == QLatin1String("shout") ? QVariant(title().toUpper()) : QVariant();
    }
    void setValueForUndefinedKey(const QVariant &value, const QString &key) override
    {
        if (key == QLatin1String("shout"))
            setTitle(value.toString().toLower());
    }
    QSet<QString> keyPathsForValuesAffectingValueForKey(const QString &key) const override
    {
        if (key == QLatin1String("summary"))
            return { QStringLiteral("title"), QStringLiteral("author.name") };
        return {};
    }
    // Changes the title without telling observers, then announces a change without a new value.
    void setTitleQuietly(const QString &title) { setPrimitiveValue(title, QStringLiteral("title")); }
};

inline ManagedObjectModelPtr libraryModel()
{
    static const ManagedObjectModelPtr model = [] {
        ObjectClassRegistry::registerClass<TestAuthor>(QStringLiteral("TestAuthor"));
        ObjectClassRegistry::registerClass<TestBook>(QStringLiteral("TestBook"));
        Error error;
        ManagedObjectModelPtr loaded = ManagedObjectModel::fromFile(
            testDataPath(QStringLiteral("Platform/ObjectStore/data/Library1.json")), &error);
        EXPECT_TRUE(loaded) << error.toString().toStdString();
        return loaded;
    }();
    return model;
}

class ObjectStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("Store.db"));
        open();
    }

    // (Re)opens the store at m_path with a new coordinator and main context.
    void open()
    {
        context.reset();
        coordinator = std::make_shared<PersistentStoreCoordinator>(model ? model : libraryModel());
        Error error;
        ASSERT_TRUE(coordinator->addPersistentStore(m_path, &error)) << error.toString().toStdString();
        context = std::make_unique<ManagedObjectContext>();
        context->setPersistentStoreCoordinator(coordinator);
    }

    std::unique_ptr<ManagedObjectContext> newContext() const
    {
        auto other = std::make_unique<ManagedObjectContext>();
        other->setPersistentStoreCoordinator(coordinator);
        return other;
    }

    TestBook *insertBook(const QString &title, ManagedObjectContext *into = nullptr)
    {
        auto *book = (into ? into : context.get())->insertNewObject<TestBook>(QStringLiteral("Book"));
        book->setTitle(title);
        return book;
    }
    TestAuthor *insertAuthor(const QString &name, ManagedObjectContext *into = nullptr)
    {
        auto *author = (into ? into : context.get())->insertNewObject<TestAuthor>(QStringLiteral("Author"));
        author->setName(name);
        return author;
    }

    QStringList titles(const QList<ManagedObject *> &objects, const QString &key = QStringLiteral("title")) const
    {
        QStringList result;
        for (const ManagedObject *object : objects)
            result << object->valueForKey(key).toString();
        return result;
    }

    QList<ManagedObject *> fetch(const QString &entity, const QString &format = {}, ManagedObjectContext *in = nullptr)
    {
        FetchRequest request(entity, format.isEmpty() ? PredicatePtr() : Predicate::parse(format));
        Error error;
        QList<ManagedObject *> result = (in ? in : context.get())->executeFetchRequest(request, &error);
        EXPECT_TRUE(error.isNull()) << error.toString().toStdString();
        return result;
    }

    void save(ManagedObjectContext *which = nullptr)
    {
        Error error;
        ASSERT_TRUE((which ? which : context.get())->save(&error)) << error.toString().toStdString();
    }

    // Lets the event loop run what is due now (coalesced notifications, undo groups).
    static void turnEventLoop() { QCoreApplication::processEvents(); }

    QTemporaryDir m_dir;
    QString m_path;
    ManagedObjectModelPtr model; // what open() opens the store with; the library's where null
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    std::unique_ptr<ManagedObjectContext> context;
};

// Collects what a context reports through its signals.
struct ContextRecorder
{
    explicit ContextRecorder(ManagedObjectContext *context)
    {
        QObject::connect(context, &ManagedObjectContext::objectsDidChange, context,
                         [this](const ObjectsChange &change) { changes.append(change); });
        QObject::connect(context, &ManagedObjectContext::willSave, context, [this] { ++willSaves; });
        QObject::connect(context, &ManagedObjectContext::didSave, context,
                         [this](const ContextSaveInfo &info) { saves.append(info); });
    }
    QList<ObjectsChange> changes;
    QList<ContextSaveInfo> saves;
    int willSaves = 0;
};
