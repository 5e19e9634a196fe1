/*
 * Keeps a saved search as a title, a target entity name and a filter archived into bytes, plus its
 * sidebar placement. setPredicate archives a filter into predicateData and predicate() reads it
 * back; fetchEntities unarchives the filter and passes it, with the entity name, to the context's
 * fetch. The stored bytes are the only state these methods share, and empty bytes mean no filter.
 * localizedTypeName is registered as a computed key that depends on targetEntityName.
 */
#include "Model/Entities/MOSmartCollection.h"

#include "Model/Derived/INComputedKeyTable.h"
#include "Model/ModelLog.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

QString MOSmartCollection::title() const
{
    return stringValue(QStringLiteral("title"));
}

void MOSmartCollection::setTitle(const QString &value)
{
    setStringValue(value, QStringLiteral("title"));
}

QString MOSmartCollection::targetEntityName() const
{
    return stringValue(QStringLiteral("targetEntityName"));
}

void MOSmartCollection::setTargetEntityName(const QString &value)
{
    setStringValue(value, QStringLiteral("targetEntityName"));
}

QByteArray MOSmartCollection::predicateData() const
{
    return dataValue(QStringLiteral("predicateData"));
}

void MOSmartCollection::setPredicateData(const QByteArray &value)
{
    setDataValue(value, QStringLiteral("predicateData"));
}

int MOSmartCollection::sidebarOrder() const
{
    return intValue(QStringLiteral("sidebarOrder"));
}

void MOSmartCollection::setSidebarOrder(int value)
{
    setIntValue(value, QStringLiteral("sidebarOrder"));
}

bool MOSmartCollection::showsInSidebar() const
{
    return boolValue(QStringLiteral("showsInSidebar"));
}

void MOSmartCollection::setShowsInSidebar(bool value)
{
    setBoolValue(value, QStringLiteral("showsInSidebar"));
}

// --- Rules --------------------------------------------------------------------------------------------

MOSmartCollection *MOSmartCollection::insertNewCollectionWithTargetEntityName(const QString &targetEntityName,
                                                                              ManagedObjectContext &context)
{
    // Only the target entity name is set here; the title, filter and sidebar values keep their
    // defaults.
    auto *collection = context.insertNewObject<MOSmartCollection>(QString::fromLatin1(kEntityName));
    collection->setTargetEntityName(targetEntityName);
    return collection;
}

bool MOSmartCollection::setPredicate(const PredicatePtr &predicate, Error *error)
{
    // A null filter clears the bytes, which predicate() and fetchEntities() both read as having no
    // filter.
    if (!predicate) {
        setPredicateData({});
        return true;
    }
    Error archiveError;
    const QByteArray data = predicate->archivedData(&archiveError);
    // Empty output is treated as failure, so the earlier bytes are left untouched and the
    // archiving error is passed on.
    if (data.isEmpty())
        return Error::set(error, archiveError);
    setPredicateData(data);
    return true;
}

PredicatePtr MOSmartCollection::predicate(Error *error) const
{
    const QByteArray data = predicateData();
    // No bytes means no filter: null is returned without touching *error, unlike the read failure
    // below.
    if (data.isEmpty())
        return nullptr;
    Error readError;
    PredicatePtr predicate = Predicate::fromArchivedData(data, &readError);
    // A failed read is logged with the raw cause and reported with a localized message that
    // carries the read error as its underlying error; the null predicate is still returned.
    if (!predicate) {
        ModelLog::error(QStringLiteral("Filter of collection '%1' cannot be read: %2")
                            .arg(title(), readError.localizedDescription()));
        Error::set(
            error, Error::kAppDomain, Error::kAppCode,
            localizedAppString(QStringLiteral("The filter of the collection \"%1\" could not be read.")).arg(title()),
            { { Error::kUnderlyingErrorKey, QVariant::fromValue(readError) } });
    }
    return predicate;
}

QList<ManagedObject *> MOSmartCollection::fetchEntities(Error *error) const
{
    ManagedObjectContext *context = managedObjectContext();
    // Without a context there is nothing to fetch: the list is empty and *error is left unset.
    if (!context)
        return {};
    PredicatePtr filter;
    // Tests the bytes instead of predicate()'s result, so an unreadable filter stops the fetch
    // instead of turning into a fetch with no filter. Example: damaged bytes give a null predicate
    // and an empty list, not every object of the entity.
    if (!predicateData().isEmpty()) {
        filter = predicate(error);
        if (!filter)
            return {};
    }
    // The store applies the filter (in SQL as far as it can), with the same result as filtering every object.
    Error fetchError;
    QList<ManagedObject *> objects
        = context->executeFetchRequest(FetchRequest(targetEntityName(), filter), &fetchError);
    // Any fetch error, such as an unknown entity name, discards the objects and passes the error
    // on.
    if (!fetchError.isNull()) {
        Error::set(error, fetchError);
        return {};
    }
    return objects;
}

QString MOSmartCollection::localizedTypeName() const
{
    // Example: a target entity "Project" gives the key "Report:Project".
    const QString key = QStringLiteral("Report:%1").arg(targetEntityName());
    return localizedAppString(StringTables::shared().localizedString(key, QStringLiteral("Internal")));
}

const INComputedKeyTable *MOSmartCollection::computedKeys() const
{
    // Built once on first use and shared by all collections; the dependency marks
    // localizedTypeName as changed whenever targetEntityName changes.
    static const INComputedKeyTable table = [] {
        INComputedKeyTable keys;
        keys.add(QStringLiteral("localizedTypeName"), &MOSmartCollection::localizedTypeName,
                 { QStringLiteral("targetEntityName") });
        return keys;
    }();
    return &table;
}
