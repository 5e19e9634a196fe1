/*
 * Migration entry points for the application's stores. registerPolicies registers, once per
 * process, the value functions and each entity migration policy under the name the mapping models
 * use. migrateStore runs the progressive migration and forwards progress through ProgressReporter.
 * When the store's model version has changed, it then opens the migrated store in a fresh
 * coordinator and context to compute missing kept amounts. install hands AmbrelDocumentServices a
 * migrator that calls migrateStore and sends each progress value to two callbacks.
 */
#include "Migration/Store/INStoreMigration.h"

#include "Migration/Store/IND2PDefaultLayoutMigrationPolicy.h"
#include "Migration/Store/INClientToClientMigrationPolicy_3.h"
#include "Migration/Store/INCurrencyToCurrencyMigrationPolicy_3.h"
#include "Migration/Store/INEntryToEntryMigrationPolicy_20.h"
#include "Migration/Store/INEntryToEntryMigrationPolicy_22.h"
#include "Migration/Store/INEntryToEntryMigrationPolicy_3.h"
#include "Migration/Store/INEntryTypeToEntryTypeMigrationPolicy_3.h"
#include "Migration/Store/INItemToItemMigrationPolicy_3.h"
#include "Migration/Store/INLayoutToLayoutMigrationPolicy_3.h"
#include "Migration/Store/INLineItemToLineItemMigrationPolicy_3.h"
#include "Migration/Store/INMigrationManagedObjects_3.h"
#include "Migration/Store/INParameterToParameterMigrationPolicy.h"
#include "Migration/Store/INParameterToParameterMigrationPolicy_22.h"
#include "Migration/Store/INPaymentConditionsMigrationPolicy_3.h"
#include "Migration/Store/INPaymentToPaymentMigrationPolicy_3.h"
#include "Migration/Store/INProjectToProjectMigrationPolicy_3.h"
#include "Migration/Store/INSmartCategoryToSmartCollectionMigrationPolicy_3.h"
#include "Migration/Store/INSmartFolderToSmartCollectionMigrationPolicy_3.h"
#include "Migration/Store/INStoreOwnerToStoreOwnerMigrationPolicy_3.h"
#include "Migration/Store/INTaxObjectsMigrationPolicy_3.h"
#include "Migration/Store/INUnitToUnitMigrationPolicy_3.h"
#include "Model/Derived/INKeptAmounts.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/Migration/EntityMigrationPolicyRegistry.h"
#include "Platform/ObjectStore/Migration/ProgressiveMigrationManager.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Storage/Document/AmbrelDocumentServices.h"

#include <mutex>

namespace INStoreMigration {

namespace {

// Adapts the delegate's float progress to the std::function as a double.
class ProgressReporter : public ProgressiveMigrationDelegate
{
public:
    explicit ProgressReporter(const std::function<void(double)> &progress)
        : m_progress(progress)
    { }
    void migrationProgress(ProgressiveMigrationManager &, float progress) override
    {
        // An empty function means nobody is listening, and the call is skipped.
        if (m_progress)
            m_progress(double(progress));
    }

private:
    // Only a reference is held, so the reporter must not outlive the function; in migrateStore
    // both live for the duration of the call.
    const std::function<void(double)> &m_progress;
};

} // namespace

void registerPolicies()
{
    // std::call_once makes the registration happen once even across threads; the later calls from
    // migrateStore and install do nothing.
    static std::once_flag once;
    std::call_once(once, [] {
        // The value functions are registered before the policies, together with them in this
        // one-time block.
        INMigrationManagedObjects_3::registerValueFunctions();
        using Registry = EntityMigrationPolicyRegistry;
        // The string passed with each policy must match the name the mapping models give it.
        Registry::registerPolicy<INTaxObjectsMigrationPolicy_3>(QStringLiteral("INTaxObjectsMigrationPolicy_3"));
        Registry::registerPolicy<INCurrencyToCurrencyMigrationPolicy_3>(
            QStringLiteral("INCurrencyToCurrencyMigrationPolicy_3"));
        Registry::registerPolicy<INClientToClientMigrationPolicy_3>(QStringLiteral("INClientToClientMigrationPolicy_3"));
        Registry::registerPolicy<INItemToItemMigrationPolicy_3>(QStringLiteral("INItemToItemMigrationPolicy_3"));
        Registry::registerPolicy<INLineItemToLineItemMigrationPolicy_3>(
            QStringLiteral("INLineItemToLineItemMigrationPolicy_3"));
        Registry::registerPolicy<INUnitToUnitMigrationPolicy_3>(QStringLiteral("INUnitToUnitMigrationPolicy_3"));
        Registry::registerPolicy<INEntryToEntryMigrationPolicy_3>(QStringLiteral("INEntryToEntryMigrationPolicy_3"));
        Registry::registerPolicy<INEntryTypeToEntryTypeMigrationPolicy_3>(
            QStringLiteral("INEntryTypeToEntryTypeMigrationPolicy_3"));
        Registry::registerPolicy<INPaymentToPaymentMigrationPolicy_3>(
            QStringLiteral("INPaymentToPaymentMigrationPolicy_3"));
        Registry::registerPolicy<INPaymentConditionsMigrationPolicy_3>(
            QStringLiteral("INPaymentConditionsMigrationPolicy_3"));
        Registry::registerPolicy<INProjectToProjectMigrationPolicy_3>(
            QStringLiteral("INProjectToProjectMigrationPolicy_3"));
        Registry::registerPolicy<INStoreOwnerToStoreOwnerMigrationPolicy_3>(
            QStringLiteral("INStoreOwnerToStoreOwnerMigrationPolicy_3"));
        Registry::registerPolicy<INLayoutToLayoutMigrationPolicy_3>(QStringLiteral("INLayoutToLayoutMigrationPolicy_3"));
        Registry::registerPolicy<INSmartFolderToSmartCollectionMigrationPolicy_3>(
            QStringLiteral("INSmartFolderToSmartCollectionMigrationPolicy_3"));
        Registry::registerPolicy<INSmartCategoryToSmartCollectionMigrationPolicy_3>(
            QStringLiteral("INSmartCategoryToSmartCollectionMigrationPolicy_3"));
        Registry::registerPolicy<INEntryToEntryMigrationPolicy_20>(QStringLiteral("INEntryToEntryMigrationPolicy_20"));
        Registry::registerPolicy<INEntryToEntryMigrationPolicy_22>(QStringLiteral("INEntryToEntryMigrationPolicy_22"));
        // Both parameter policies are registered; each mapping model chooses the one it names.
        Registry::registerPolicy<INParameterToParameterMigrationPolicy>(
            QStringLiteral("INParameterToParameterMigrationPolicy"));
        Registry::registerPolicy<INParameterToParameterMigrationPolicy_22>(
            QStringLiteral("INParameterToParameterMigrationPolicy_22"));
        Registry::registerPolicy<IND2PDefaultLayoutMigrationPolicy>(QStringLiteral("IND2PDefaultLayoutMigrationPolicy"));
    });
}

bool migrateStore(const QString &storePath, const ManagedObjectModel &model,
                  const std::function<void(double progress)> &progress, Error *error)
{
    // Registration is ensured here as well, so migrateStore works even without install.
    registerPolicies();
    // The version is read before migrating, since the metadata afterwards describes the new model;
    // it is empty when the key is absent.
    const QString before = PersistentStoreCoordinator::metadataForPersistentStore(storePath)
                               .value(PersistentStoreCoordinator::kModelVersionKey)
                               .toString();
    ProgressiveMigrationManager manager;
    ProgressReporter reporter(progress);
    // The manager gets the address of a local reporter, and the reporter outlives every call the
    // manager makes.
    manager.setDelegate(&reporter);
    if (!manager.progressivelyMigrate(storePath, model, error))
        return false;
    // A store that was already at the current version, or that had no recorded version, skips the
    // kept-amount computation. For example, "21" migrating to "22" goes on to it; "22" staying at
    // "22" returns here.
    if (before.isEmpty() || before == model.versionName())
        return true;
    // Documents come out of the steps without kept amounts (the steps work on plain objects); they are
    // computed now, with the document rules, so that the first lists need not compute them.
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(
        std::shared_ptr<const ManagedObjectModel>(&model, [](const ManagedObjectModel *) {}));
    // The coordinator holds the caller's model through a shared_ptr with a deleter that does
    // nothing, so the model is not destroyed with the coordinator. A failure here returns false
    // even though the progressive migration has already succeeded.
    if (!coordinator->addPersistentStore(storePath, error))
        return false;
    ManagedObjectContext context;
    // Without an undo manager, the computed amounts are not recorded as undoable changes.
    context.setUndoManager(nullptr);
    context.setPersistentStoreCoordinator(coordinator);
    return INKeptAmounts::computeMissing(context, {}, error);
}

void install(std::function<void(double progress)> progress)
{
    registerPolicies();
    // The closure takes ownership of the progress function, so it remains valid for every later
    // migration the document services start.
    AmbrelDocumentServices::setStoreMigrator(
        [progress = std::move(progress)](const QString &storePath, const ManagedObjectModel &model,
                                         const INDocumentServices::MigrationProgress &documentProgress, Error *error) {
            return migrateStore(
                storePath, model,
                [&](double value) {
                    if (progress)
                        progress(value);
                    if (documentProgress)
                        documentProgress(value);
                },
                error);
        });
}

} // namespace INStoreMigration
