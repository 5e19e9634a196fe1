// Other programs hand the scripting object model any value for any property: whatever arrives, reading
// and setting must not crash, and a refused value must change nothing it names.
#include "Model/AmbrelModel.h"
#include "Model/Base/MOBase.h"
#include "Model/Scripting/ScriptingObjectModel.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/Sqlite/SqliteLibrary.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>

namespace {

// One object of each class scripts address, linked as a database links them.
QList<ManagedObject *> makeObjects(ManagedObjectContext &context)
{
    QList<ManagedObject *> objects;
    for (const char *entity : { "Client", "ClientContact", "Address", "Entry", "LineItem", "Item", "Category" })
        objects.append(context.insertNewObject(QString::fromLatin1(entity)));
    objects.at(1)->setValueForKey(objects.at(0)->toVariant(), QStringLiteral("client"));
    objects.at(3)->setValueForKey(objects.at(0)->toVariant(), QStringLiteral("client"));
    objects.at(4)->setValueForKey(objects.at(3)->toVariant(), QStringLiteral("entry"));
    return objects;
}

// The value a run of bytes stands for: text, a whole number, a real number or a truth value.
QVariant valueFrom(const uint8_t *data, size_t size)
{
    if (size == 0)
        return {};
    const uint8_t kind = data[0] % 4;
    ++data;
    --size;
    switch (kind) {
    case 0:
        return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    case 1: {
        qint64 number = 0;
        std::memcpy(&number, data, std::min(size, sizeof number));
        return number;
    }
    case 2: {
        double number = 0;
        std::memcpy(&number, data, std::min(size, sizeof number));
        return number;
    }
    default:
        return (data[0] & 1) != 0;
    }
}

} // namespace

// SQLite set up before the first store opens, as the application's main sets it up.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    SqliteLibrary::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = { name, nullptr };
    static QCoreApplication application(argc, argv);
    static QTemporaryDir dir;
    static auto coordinator = [] {
        auto made = std::make_shared<PersistentStoreCoordinator>(AmbrelModel::currentModel());
        if (!made->addPersistentStore(dir.filePath(QStringLiteral("Ambrel.db"))))
            std::abort();
        return made;
    }();
    if (size < 2)
        return 0;
    ManagedObjectContext context;
    context.setPersistentStoreCoordinator(coordinator);
    const QList<ManagedObject *> objects = makeObjects(context);
    ManagedObject &object = *objects.at(data[0] % objects.size());
    const QStringList keys = ScriptingObjectModel::propertyKeys(object)
        + QStringList { QStringLiteral("scriptingQuantity"), QStringLiteral("scriptingTax"), QStringLiteral("scriptingNothing") };
    const QString key = keys.at(data[1] % keys.size());
    const QVariant before = ScriptingObjectModel::value(object, key, nullptr);
    ScriptingObjectModel::Failure failure;
    if (!ScriptingObjectModel::setValue(object, key, valueFrom(data + 2, size - 2), &failure)
        && ScriptingObjectModel::value(object, key, nullptr) != before)
        std::abort(); // a refused value changed the property
    return 0;
}
