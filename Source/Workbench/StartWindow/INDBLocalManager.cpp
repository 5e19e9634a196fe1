/*
 * Keeps the list of location coordinators in step with the document controller's recent paths.
 * Construction and the two observed notifications all run refreshDatabaseBundles, which rebuilds
 * only when the path list differs and only then signals. The manager owns the coordinators, and a
 * rebuild replaces every one of them, so callers that must outlast a rebuild keep a path rather
 * than a pointer.
 */
#include "Workbench/StartWindow/INDBLocalManager.h"

#include "Model/Identity/SPUniqueIDGenerator.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/StringTables.h"
#include "Storage/Document/INDBCreator.h"
#include "Storage/Document/INDocumentController.h"
#include "Storage/Package/INDBLocationCoordinator.h"
#include "ViewsAndControls/Sheets/AlertPresenter.h"
#include "ViewsAndControls/Sheets/InterfaceServices.h"
#include "Workbench/Support/ModalWait.h"
#include "Workbench/Windows/INProgressWindowController.h"
#include "Workbench/WorkbenchLog.h"

INDBLocalManager::INDBLocalManager(const INApplicationServices &services, QObject *parent)
    : QObject(parent)
    , m_services(services)
{
    for (const QString &name :
         { INDocumentController::kDidAddDocumentNotification, INDBCreator::kDidCreateDatabaseNotification }) {
        // The observations are stored so that the subscriptions last as long as the manager.
        m_observations.push_back(
            m_services.center->observe(name, nullptr, [this](const Notification &) { refreshDatabaseBundles(); }));
    }
    refreshDatabaseBundles();
}

INDBLocalManager::~INDBLocalManager() = default;

INDBLocationCoordinator *INDBLocalManager::bundleForPath(const QString &packagePath) const
{
    // The probe's path() is compared instead of packagePath itself, so the lookup sees the path
    // the way a coordinator forms it; the probe's device ID plays no part.
    const INDBLocationCoordinator probe(packagePath, QStringLiteral("-"));
    for (const std::unique_ptr<INDBLocationCoordinator> &bundle : m_bundles) {
        if (bundle->path() == probe.path())
            return bundle.get();
    }
    return nullptr;
}

void INDBLocalManager::refreshDatabaseBundles()
{
    const QStringList paths = m_services.documentController->recentDocumentPaths();
    QStringList current;
    for (const std::unique_ptr<INDBLocationCoordinator> &bundle : m_bundles)
        current.append(bundle->path());
    // The same paths in the same order: nothing is rebuilt and no signal is sent.
    if (paths == current)
        return;
    // Every new coordinator gets the same device ID, the one kept in the user defaults.
    const QString deviceID = SPUniqueIDGenerator::userDefaultsUniqueID(*m_services.defaults);
    std::vector<std::unique_ptr<INDBLocationCoordinator>> bundles;
    for (const QString &path : paths)
        bundles.push_back(std::make_unique<INDBLocationCoordinator>(path, deviceID, *m_services.fileSystem));
    m_bundles = std::move(bundles);
    emit databaseBundlesChanged();
}

bool INDBLocalManager::saveLocation(const INDBLocationCoordinator &location, const QString &target, QWidget *window)
{
    INProgressWindowController progress(window);
    progress.setTitle(localizedAppString(QStringLiteral("Please wait...")));
    // The progress window is shown before the copy, which runs synchronously here, and it is
    // closed whatever the outcome.
    progress.showModalFor(window);
    Error error;
    const bool copied = location.stripToPath(target, &error);
    progress.close();
    if (!copied) {
        WorkbenchLog::error(QStringLiteral("Error: %1").arg(error.toString()));
        // A failure is logged and then shown as an alert on the window before false is returned.
        ModalWait::runAlert(*m_services.interface->alerts, Alert::fromError(error), window);
    }
    return copied;
}
