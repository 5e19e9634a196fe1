#include "Model/Entities/ClientDefaults.h"

#include "Model/Entities/MOClient.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/ObjectClassRegistry.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/Predicates/Predicate.h"

#include <algorithm>

namespace ClientDefaults {

namespace {

// Clients repaired and saved at a time.
constexpr int kClientPageSize = 500;

} // namespace

bool storeMissing(ManagedObjectContext &context, Error *error, const Progress &progress)
{
    PersistentStoreCoordinator *coordinator = context.persistentStoreCoordinator();
    const EntityDescription *entity
        = coordinator ? coordinator->model().entity(QString::fromLatin1(MOClient::kEntityName)) : nullptr;
    if (!entity || coordinator->metadata().value(QString::fromLatin1(kStoredKey)).toBool())
        return true;
    const qint64 total = context.countStoredObjects(*entity, error);
    if (total < 0)
        return false;
    // A store without clients has nothing to repair, and every client saved into it keeps its defaults.
    if (total == 0)
        return true;
    qint64 done = 0;
    for (qint64 afterKey = 0;;) {
        Error readError;
        const QList<ManagedObject *> page = context.fetchStoredObjects(*entity, afterKey, kClientPageSize, &readError);
        if (!readError.isNull())
            return Error::set(error, readError);
        if (page.isEmpty())
            break;
        afterKey = page.last()->objectID().key();
        context.prefetch(page, { QStringLiteral("contacts"), QStringLiteral("addresses") });
        for (ManagedObject *object : page) {
            auto *client = dynamic_cast<MOClient *>(object);
            // Plain objects (no client class registered) cannot repair: the store stays unmarked.
            if (!client)
                return true;
            (void)client->defaultContact();
            (void)client->defaultAddress();
        }
        if (!context.save(error))
            return false;
        context.releaseUnusedObjects();
        done += page.size();
        if (progress)
            progress(std::min(1.0, double(done) / double(total)));
    }
    // Only spares the next open this read: written with the next write, not waiting for the file's check.
    coordinator->setMetadataWithNextWrite({ { QString::fromLatin1(kStoredKey), true } });
    return true;
}

void registerQueryEquivalents()
{
    using Choice = ObjectClassRegistry::TextChoice;
    const auto when = [](const char *format) { return Predicate::parse(QString::fromLatin1(format)); };
    const QStringList contactNames { QStringLiteral("defaultContact.firstName"),
                                     QStringLiteral("defaultContact.lastName") };
    const QString className = QStringLiteral("MOClient");
    // MOClient::primaryName and secondaryName: the company, or the default contact's first and last names
    // joined by a blank (nil without a default contact); isCompany counts only where it is YES.
    ObjectClassRegistry::registerTextEquivalent(
        className, QStringLiteral("primaryName"),
        { Choice { when("isCompany == YES"), { QStringLiteral("company") }, {} },
          Choice { when("defaultContact != nil"), contactNames, QStringLiteral(" ") } });
    ObjectClassRegistry::registerTextEquivalent(
        className, QStringLiteral("secondaryName"),
        { Choice { when("isCompany == YES AND defaultContact != nil"), contactNames, QStringLiteral(" ") },
          Choice { when("NOT (isCompany == YES)"), { QStringLiteral("company") }, {} } });
}

} // namespace ClientDefaults
