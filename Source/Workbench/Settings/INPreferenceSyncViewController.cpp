/*
 * Shows the sync state of a database that syncs through a shared folder: its devices, the selected
 * device's iterations with what they depend on, the changes of a chosen iteration, the last sync
 * problem and the pending decisions. Device and iteration lists are copied from the file-based
 * adapter at construction and again on each reload. refreshControls rebuilds the tables from these
 * copies and the selected device. Choosing a device rebuilds the iteration list; choosing an
 * iteration loads its stored change set. Before the workbench closes, the page lets go of what
 * reads the store.
 */
#include "Workbench/Settings/INPreferenceSyncViewController.h"

#include "Platform/Foundation/StringTables.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Storage/Document/INPersistentDocument.h"
#include "Sync/Decisions/SPSyncDecisionsController.h"
#include "Sync/Exchange/SPFileBasedSyncAdapter.h"
#include "Sync/Exchange/SPSyncFolderFiles.h"
#include "Sync/Manager/SPSyncEngine.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"
#include "Workbench/Settings/INSyncChangesModel.h"
#include "Workbench/Settings/INTableSizing.h"
#include "Workbench/SyncDecisions/SPSyncDecisionsView.h"
#include "Workbench/Workbench/INWorkbench.h"

#include "ui_PreferencesSync.h"

#include <QDir>
#include <QTableView>

#include <utility>

namespace {

// One row of the devices table; its keys are the column keys. `current` is the device's iteration
// state as text.
QVariantMap deviceRecord(const SPDevice &device, const QString &current)
{
    return { { QStringLiteral("shortID"), device.shortID() },
             { QStringLiteral("uniqueID"), device.uniqueID() },
             { QStringLiteral("state"), current } };
}

} // namespace

INPreferenceSyncViewController::INPreferenceSyncViewController(INWorkbench *workbench, const QString &, QObject *parent)
    : INWorkbenchDetailViewController(workbench, parent)
{
    // Without an adapter the page keeps empty lists and observes nothing.
    if (SPFileBasedSyncAdapter *adapter = syncDataSource()) {
        m_devices = adapter->devices();
        m_iterationInfos = adapter->iterationInfos();
        // The device this database registered as starts out selected.
        if (adapter->registeredDevice())
            m_selectedDevice = *adapter->registeredDevice();
        // The observation lives in m_reloaded until workbenchWillClose clears it.
        m_reloaded
            = NotificationCenter::defaultCenter().observe(SPFileBasedSyncAdapter::kDidReloadNotification, adapter,
                                                          [this](const Notification &) { dataSourceDidReload(); });
    }
}

INPreferenceSyncViewController::~INPreferenceSyncViewController() = default;

// Null at any missing link, including a sync manager that is not an SPSyncEngine.
SPFileBasedSyncAdapter *INPreferenceSyncViewController::syncDataSource() const
{
    INPersistentDocument *document = workbench() ? workbench()->document() : nullptr;
    auto *engine = document ? dynamic_cast<SPSyncEngine *>(document->syncManager()) : nullptr;
    return engine ? engine->syncDataSource() : nullptr;
}

void INPreferenceSyncViewController::setSelectedDevice(const SPDevice &device)
{
    m_selectedDevice = device;
    refreshControls();
}

// Keeps the iterations whose key carries the selected device's short ID and sorts them by
// iteration number, so 3, 1, 2 comes out as 1, 2, 3.
QList<SPIterationInfo> INPreferenceSyncViewController::selectedDeviceIterations() const
{
    QList<SPIterationInfo> iterations;
    for (const SPIterationInfo &info : m_iterationInfos) {
        if (info.key().deviceShortID() == m_selectedDevice.shortID())
            iterations.append(info);
    }
    std::sort(iterations.begin(), iterations.end(), [](const SPIterationInfo &a, const SPIterationInfo &b) {
        return a.key().iteration() < b.key().iteration();
    });
    return iterations;
}

// Empty without an adapter or a selected device.
QString INPreferenceSyncViewController::deviceIterationInfo() const
{
    SPFileBasedSyncAdapter *adapter = syncDataSource();
    return adapter && !m_selectedDevice.isNull()
        ? adapter->iterationInfoForDevice(m_selectedDevice).stringRepresentation()
        : QString();
}

QString INPreferenceSyncViewController::sharedFolder() const
{
    SPFileBasedSyncAdapter *adapter = syncDataSource();
    return adapter ? QDir::toNativeSeparators(adapter->url()) : QString();
}

QString INPreferenceSyncViewController::lastProblem() const
{
    INPersistentDocument *document = workbench() ? workbench()->document() : nullptr;
    // With no stall recorded the field reads the localised "None".
    return document && !document->syncStall().isNull() ? document->syncStall().localizedDescription()
                                                       : localizedAppString(QStringLiteral("None"));
}

// A change set that cannot be read clears the changes table and shows the problem line with the
// iteration's key; a readable one hides the line.
void INPreferenceSyncViewController::showChangesOfIteration(const SPIterationInfo &info)
{
    SPFileBasedSyncAdapter *adapter = syncDataSource();
    const std::optional<SPStoredChangeSet> stored = adapter ? adapter->changeSetForKey(info.key()) : std::nullopt;
    if (m_changes)
        m_changes->setChangeSet(stored ? stored->changeSet : SPChangeSet());
    if (m_form) {
        m_form->changesProblemLabel->setText(
            localizedAppString(QStringLiteral("The changes of iteration %1 cannot be read.")).arg(info.key().stringRepresentation()));
        m_form->changesProblemLabel->setVisible(!stored);
    }
}

void INPreferenceSyncViewController::reload()
{
    if (SPFileBasedSyncAdapter *adapter = syncDataSource())
        adapter->reloadData();
    // Refreshes itself as well, so the controls update even when there is no adapter to report a
    // reload.
    dataSourceDidReload();
}

void INPreferenceSyncViewController::dataSourceDidReload()
{
    // Without an adapter the last copies stay.
    if (SPFileBasedSyncAdapter *adapter = syncDataSource()) {
        m_devices = adapter->devices();
        m_iterationInfos = adapter->iterationInfos();
    }
    refreshControls();
}

void INPreferenceSyncViewController::workbenchWillClose(const Notification &)
{
    m_reloaded = {};
    // The lists read the database's store, which goes with the workbench.
    if (m_decisions && m_form)
        m_form->decisionsBox->hide();
    m_decisions = nullptr;
    if (m_changes)
        m_changes->setChangeSet({});
    // Pointers are cleared, so later refreshes and selections skip the models, which stay children
    // of the page.
    m_changes = nullptr;
}

QWidget *INPreferenceSyncViewController::loadView()
{
    auto *view = new QWidget;
    // The form is kept so refreshControls and the selection handlers can reach its widgets after
    // loading.
    m_form = std::make_unique<Ui::PreferencesSync>();
    m_form->setupUi(view);
    InterfaceLocalizer().localize(view);
    // Both list controllers are children of the page.
    m_deviceList = new ArrayController(this);
    m_deviceList->setColumns(
        { ArrangedColumn(QStringLiteral("shortID"), QStringLiteral("shortID"), QStringLiteral("Device")),
          ArrangedColumn(QStringLiteral("state"), QStringLiteral("state"), QStringLiteral("State")),
          ArrangedColumn(QStringLiteral("uniqueID"), QStringLiteral("uniqueID"), QStringLiteral("Identifier")) });
    m_deviceList->attachView(m_form->devicesTable);
    m_iterationList = new ArrayController(this);
    m_iterationList->setColumns(
        { ArrangedColumn(QStringLiteral("iteration"), QStringLiteral("iteration"), QStringLiteral("Iteration")),
          ArrangedColumn(QStringLiteral("dependencies"), QStringLiteral("dependencies"),
                         QStringLiteral("Depends On")) });
    m_iterationList->attachView(m_form->iterationsTable);
    m_form->changesProblemLabel->hide();
    if (ManagedObjectContext *context = managedObjectContext()) {
        // The changes table gets a model only when there is a context to read.
        m_changes = new INSyncChangesModel(*context, this);
        m_form->changesTable->setModel(m_changes);
    }
    // Each list keeps a few rows in sight however small the page; below that the page scrolls.
    for (const auto &[table, rows] : { std::pair { m_form->devicesTable, 2 }, std::pair { m_form->iterationsTable, 3 },
                                       std::pair { m_form->changesTable, 4 } }) {
        INTableSizing::fitColumnsToContents(table);
        INTableSizing::keepRowsInSight(table, rows);
    }
    // Selects the device whose unique ID matches the last selected row. Skipping the current
    // device means a reselection of it, as refreshControls makes, does not refresh again.
    connect(m_deviceList, &ArrayController::selectedObjectsChanged, this, [this] {
        const QVariantList selected = m_deviceList->selectedObjects();
        const QString uniqueID
            = selected.isEmpty() ? QString() : selected.last().toMap().value(QStringLiteral("uniqueID")).toString();
        for (const SPDevice &device : std::as_const(m_devices)) {
            if (device.uniqueID() == uniqueID && device.uniqueID() != m_selectedDevice.uniqueID())
                setSelectedDevice(device);
        }
    });
    // With nothing selected, the changes are cleared and the problem line is hidden. Otherwise the
    // row's hidden "info" text is parsed back; text that does not parse leaves the changes as they
    // were.
    connect(m_iterationList, &ArrayController::selectedObjectsChanged, this, [this] {
        const QVariantList selected = m_iterationList->selectedObjects();
        if (selected.isEmpty()) {
            if (m_changes)
                m_changes->setChangeSet({});
            m_form->changesProblemLabel->hide();
            return;
        }
        if (const auto info = SPIterationInfo::parse(selected.last().toMap().value(QStringLiteral("info")).toString()))
            showChangesOfIteration(*info);
    });
    // A new or cleared stall updates the problem field.
    if (INPersistentDocument *document = workbench() ? workbench()->document() : nullptr)
        connect(document, &INPersistentDocument::syncStallChanged, this,
                &INPreferenceSyncViewController::refreshControls);
    if (ManagedObjectContext *context = managedObjectContext()) {
        // The decisions view is made only with a context; without one its box is hidden.
        m_decisions = new SPSyncDecisionsController(*context, this);
        auto *decisionsView = new SPSyncDecisionsView(*m_decisions);
        m_form->decisionsLayout->addWidget(decisionsView);
        if (auto *table = decisionsView->findChild<QTableView *>(QStringLiteral("decisionsTable")))
            INTableSizing::keepRowsInSight(table, 3);
    } else {
        m_form->decisionsBox->hide();
    }
    // The lists share the height as their contents need it: the changes most, the devices least.
    for (const auto &[index, stretch] : { std::pair { 0, 1 }, std::pair { 1, 2 }, std::pair { 2, 4 }, std::pair { 3, 3 } })
        m_form->pageSplitter->setStretchFactor(index, stretch);
    connect(m_form->reloadButton, &QPushButton::clicked, this, &INPreferenceSyncViewController::reload);
    // Starts a sync when the document has a sync manager and refreshes at once. The device and
    // iteration copies change when the adapter reports a reload.
    connect(m_form->syncButton, &QPushButton::clicked, this, [this] {
        INPersistentDocument *document = workbench() ? workbench()->document() : nullptr;
        if (document && document->syncManager())
            document->syncManager()->sync();
        refreshControls();
    });
    // Fills the controls once the view exists.
    refreshControls();
    return view;
}

void INPreferenceSyncViewController::refreshControls()
{
    // Before loadView there is nothing to fill. A device chosen or a reload before then only
    // updates the copies, which the first fill shows.
    if (!m_form)
        return;
    SPFileBasedSyncAdapter *adapter = syncDataSource();
    // Shows the devices folder inside the shared folder, or a note that the database does not
    // sync.
    m_form->folderField->setText(
        adapter ? QDir::toNativeSeparators(
            QDir(adapter->url()).filePath(QString::fromLatin1(SPSyncFolderFiles::kDevicesFolder)))
                : localizedAppString(QStringLiteral("This database does not sync.")));
    m_form->deviceIterationField->setText(deviceIterationInfo());
    m_form->problemField->setText(lastProblem());
    QVariantList devices;
    for (const SPDevice &device : std::as_const(m_devices)) {
        // Without an adapter each device's state is empty.
        const QString state = adapter ? adapter->iterationInfoForDevice(device).stringRepresentation() : QString();
        devices.append(deviceRecord(device, state));
    }
    m_deviceList->setContent(devices);
    // setContent replaced the rows, so the selected device is chosen again by its unique ID.
    for (const QVariant &record : devices) {
        if (record.toMap().value(QStringLiteral("uniqueID")).toString() == m_selectedDevice.uniqueID())
            m_deviceList->selectObject(record);
    }
    QVariantList iterations;
    // Dependencies are joined with ", ", so keys A and B read "A, B". "info" has no column; it
    // carries the whole iteration for the selection handler.
    for (const SPIterationInfo &info : selectedDeviceIterations()) {
        QStringList dependencies;
        for (const SPIterationKey &key : info.dependentKeys())
            dependencies.append(key.stringRepresentation());
        iterations.append(QVariantMap { { QStringLiteral("iteration"), info.key().stringRepresentation() },
                                        { QStringLiteral("dependencies"), dependencies.join(QStringLiteral(", ")) },
                                        { QStringLiteral("info"), info.stringRepresentation() } });
    }
    m_iterationList->setContent(iterations);
    // The decisions are reloaded only when their controller was made and not yet let go.
    if (m_decisions)
        m_decisions->reload();
}
