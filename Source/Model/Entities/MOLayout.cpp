/*
 * A layout record names a file package inside a "Layouts" folder next to the database; its path is
 * derived from the store's location and its file name. The parsed layout can be cached on the
 * record, with the cache guarded by a mutex. Deletion is refused while documents, clients or entry
 * types use the layout, or while a report parameter names it as a default. When a deletion is
 * saved, the package path is taken in willSave and the files are removed in didSave, after the
 * save has gone through.
 */
#include "Model/Entities/MOLayout.h"

#include "Additions/ContextAdditions.h"
#include "Additions/ContextUserInterface.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/ModelLog.h"
#include "Model/Parameters/ContextParameters.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <QDir>
#include <QFileInfo>

const QString MOLayout::kLayoutsFolderName = QStringLiteral("Layouts");

const QStringList &MOLayout::defaultLayoutParameterNames()
{
    // These are the parameters that can name a layout as a default report layout; canDelete checks
    // each one.
    static const QStringList names { QStringLiteral("INLayoutPaymentList"), QStringLiteral("INLayoutClientReport"),
                                     QStringLiteral("INLayoutEntryReport"), QStringLiteral("INLayoutCatalogReport"),
                                     QStringLiteral("INLayoutPaymentReport") };
    return names;
}

QString MOLayout::name() const
{
    return stringValue(QStringLiteral("name"));
}

void MOLayout::setName(const QString &value)
{
    setStringValue(value, QStringLiteral("name"));
}

QString MOLayout::fileName() const
{
    return stringValue(QStringLiteral("fileName"));
}

void MOLayout::setFileName(const QString &value)
{
    setStringValue(value, QStringLiteral("fileName"));
}

QString MOLayout::scope() const
{
    return stringValue(QStringLiteral("scope"));
}

void MOLayout::setScope(const QString &value)
{
    setStringValue(value, QStringLiteral("scope"));
}

int MOLayout::labelColorIndex() const
{
    return intValue(QStringLiteral("labelColorIndex"));
}

void MOLayout::setLabelColorIndex(int value)
{
    setIntValue(value, QStringLiteral("labelColorIndex"));
}

QList<MOEntry *> MOLayout::entries() const
{
    return relatedObjects<MOEntry>(QStringLiteral("entries"));
}

void MOLayout::addToEntries(MOEntry *object)
{
    addObject(QStringLiteral("entries"), object);
}

void MOLayout::removeFromEntries(MOEntry *object)
{
    removeObject(QStringLiteral("entries"), object);
}

QList<MOClient *> MOLayout::clients() const
{
    return relatedObjects<MOClient>(QStringLiteral("clients"));
}

void MOLayout::addToClients(MOClient *object)
{
    addObject(QStringLiteral("clients"), object);
}

void MOLayout::removeFromClients(MOClient *object)
{
    removeObject(QStringLiteral("clients"), object);
}

QList<MOEntryType *> MOLayout::entryTypes() const
{
    return relatedObjects<MOEntryType>(QStringLiteral("entryTypes"));
}

void MOLayout::addToEntryTypes(MOEntryType *object)
{
    addObject(QStringLiteral("entryTypes"), object);
}

void MOLayout::removeFromEntryTypes(MOEntryType *object)
{
    removeObject(QStringLiteral("entryTypes"), object);
}

bool MOLayout::isValidFileName(const QString &fileName)
{
    // The checks keep the joined path a single entry inside the layouts folder. For example,
    // "../x" is rejected for its slash, and ".." is rejected on its own.
    return !fileName.isEmpty() && fileName != QLatin1String(".") && fileName != QLatin1String("..")
        && !fileName.contains(QLatin1Char('/')) && !fileName.contains(QChar(0));
}

QString MOLayout::databasePackagePath(const ManagedObjectContext &context)
{
    // A context without a database path has no package, and neither do its layouts.
    const QString store = ContextAdditions::databasePath(context);
    if (store.isEmpty())
        return {};
    QDir package = QFileInfo(store).dir(); // Database/<device>
    // Two levels above the store's folder form the package. For example, the store
    // "/p/Pkg/Database/Mac/store" gives "/p/Pkg". If either step up fails, the result is empty.
    return package.cdUp() && package.cdUp() ? package.absolutePath() : QString();
}

QString MOLayout::layoutsFolderPath(const ManagedObjectContext &context)
{
    const QString package = databasePackagePath(context);
    return package.isEmpty() ? QString() : package + QLatin1Char('/') + kLayoutsFolderName;
}

QString MOLayout::path() const
{
    const ManagedObjectContext *context = managedObjectContext();
    const QString folder = context ? layoutsFolderPath(*context) : QString();
    const QString name = fileName();
    // An empty result means no usable path: no context, no package, or a file name that fails
    // isValidFileName.
    if (folder.isEmpty() || !isValidFileName(name))
        return {};
    return folder + QLatin1Char('/') + name;
}

std::shared_ptr<ILLayout> MOLayout::cachedLayout() const
{
    // Both the read and the write take m_cacheMutex. The caller receives its own shared pointer,
    // which keeps the layout alive even if the cache is replaced afterwards.
    std::lock_guard lock(m_cacheMutex);
    return m_cachedLayout;
}

void MOLayout::setCachedLayout(std::shared_ptr<ILLayout> layout)
{
    std::lock_guard lock(m_cacheMutex);
    m_cachedLayout = std::move(layout);
}

bool MOLayout::canDelete(Error *error) const
{
    // The error is filled in only when the caller passed one; a refusal returns false either way.
    const auto refuse = [error](const QString &message) {
        if (error)
            *error = validationErrorWithLocalizedDescription(message);
        return false;
    };
    if (!entries().isEmpty() || !clients().isEmpty())
        return refuse(localizedAppString(QStringLiteral("This layout is being used by other documents")));
    const QList<MOEntryType *> types = entryTypes();
    if (!types.isEmpty()) {
        // The labels of every type using this layout are joined by commas without spaces and put
        // in place of "%@".
        QStringList labels;
        for (const MOEntryType *type : types)
            labels.append(type->label());
        return refuse(
            localizedAppString(QStringLiteral("This is a default layout for: %@. Please set another layout as "
                                              "default from the preferences before you delete this one."))
                .replace(QStringLiteral("%@"), labels.join(QLatin1Char(','))));
    }
    if (ManagedObjectContext *context = managedObjectContext()) {
        for (const QString &name : defaultLayoutParameterNames()) {
            const QVariant value = ContextParameters::parameterObjectValueForName(*context, name);
            // A parameter blocks deletion only when its value resolves to this very object.
            if (ManagedObject::fromVariant(value) == this)
                return refuse(
                    localizedAppString(QStringLiteral("This is a default report layout. Please set another layout "
                                                      "as default from the preferences before you delete this one.")));
        }
    }
    // The base class's checks run last, only after every layout-specific check has passed.
    return MOBase::canDelete(error);
}

void MOLayout::willSave()
{
    MOBase::willSave();
    // Taken now, while the record still has its values; removed once the save has succeeded.
    m_packageToRemove = isDeleted() ? path() : QString();
}

void MOLayout::didSave()
{
    MOBase::didSave();
    const QString package = m_packageToRemove;
    // The stored path is cleared before the removal, so a later didSave does not try again.
    m_packageToRemove.clear();
    // A package that is already missing needs no removal.
    if (package.isEmpty() || !QFileInfo::exists(package))
        return;
    if (QDir(package).removeRecursively())
        return;
    // A failed removal does not undo the save. It is logged, and shown as an alert only when a
    // user interface and a context are both present.
    const QString message = QStringLiteral("The layout package “%1” could not be removed.").arg(package);
    ModelLog::error(message);
    ManagedObjectContext *context = managedObjectContext();
    if (ContextUserInterface *userInterface = ContextUserInterface::current(); userInterface && context)
        userInterface->showAlert(*context, message, QString(), localizedAppString(QStringLiteral("OK")));
}
