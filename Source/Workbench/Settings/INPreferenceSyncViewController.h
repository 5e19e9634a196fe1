// The settings page of sync: the database's shared sync folder, the devices that sync it (this one
// selected at first), the iterations of the selected device with the changes of the one selected, that
// device's current state, why sync waits when it does, and the edits sync gave up with a way to restore
// the dropped value. Follows the folder as other devices write to
// it; Reload reads it again, Sync Now syncs. Main thread only.
#pragma once

#include "Platform/Foundation/NotificationCenter.h"
#include "Sync/History/SPDevice.h"
#include "Sync/History/SPIterationInfo.h"
#include "Workbench/View/INWorkbenchDetailViewController.h"

#include <memory>

class ArrayController;
class INSyncChangesModel;
class SPFileBasedSyncAdapter;
class SPSyncDecisionsController;

namespace Ui {
class PreferencesSync;
}

class INPreferenceSyncViewController : public INWorkbenchDetailViewController
{
    Q_OBJECT

public:
    INPreferenceSyncViewController(INWorkbench *workbench, const QString &nibName, QObject *parent = nullptr);
    ~INPreferenceSyncViewController() override;

    SPFileBasedSyncAdapter *syncDataSource() const;
    const QList<SPDevice> &devices() const { return m_devices; }
    const QList<SPIterationInfo> &iterationInfos() const { return m_iterationInfos; }
    const SPDevice &selectedDevice() const { return m_selectedDevice; }
    void setSelectedDevice(const SPDevice &device);
    // The iterations of the selected device, in order.
    QList<SPIterationInfo> selectedDeviceIterations() const;
    // The selected device's current iteration info, as its string form.
    QString deviceIterationInfo() const;
    // The shared folder.
    QString sharedFolder() const;
    // Why sync waits, in words; "None" while it does not.
    QString lastProblem() const;
    // Lists the changes of an iteration (as selecting it in the iterations list does).
    void showChangesOfIteration(const SPIterationInfo &info);
    // The changes listed (null before the view is loaded or without a database).
    INSyncChangesModel *changes() const { return m_changes; }
    void reload();
    // The edits sync gave up on this device (null before the view is loaded or without a database).
    SPSyncDecisionsController *decisions() const { return m_decisions; }

protected:
    QWidget *loadView() override;
    void workbenchWillClose(const Notification &notification) override;

private:
    void dataSourceDidReload();
    void refreshControls();

    QList<SPDevice> m_devices;
    QList<SPIterationInfo> m_iterationInfos;
    SPDevice m_selectedDevice;
    NotificationCenter::Observation m_reloaded;
    std::unique_ptr<Ui::PreferencesSync> m_form;
    ArrayController *m_deviceList = nullptr;
    ArrayController *m_iterationList = nullptr;
    // A child of this controller: it outlives the view that shows it.
    SPSyncDecisionsController *m_decisions = nullptr;
    INSyncChangesModel *m_changes = nullptr;
};
