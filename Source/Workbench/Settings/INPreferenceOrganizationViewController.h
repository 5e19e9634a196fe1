// The settings page of the organisation: the database's owner (the last "StoreOwner" record), its
// company, name, address and numbers, edited in place. Main thread only.
#pragma once

#include "Platform/ObjectStore/ManagedObjectHold.h"
#include "Workbench/View/INWorkbenchDetailViewController.h"

class MOStoreOwner;

class INPreferenceOrganizationViewController : public INWorkbenchDetailViewController
{
    Q_OBJECT

public:
    INPreferenceOrganizationViewController(INWorkbench *workbench, const QString &nibName, QObject *parent = nullptr);

    MOStoreOwner *storeOwner() const { return m_storeOwner; }
    UndoManager *undoManager() const override;

protected:
    QWidget *loadView() override;
    // Lets go of the owner before the store closes.
    void workbenchWillClose(const Notification &notification) override;

private:
    MOStoreOwner *m_storeOwner = nullptr;
    // The owner stays while the page lives: its view may load after the page was made, once the context
    // let go of what nobody held.
    ManagedObjectHold m_storeOwnerHold;
};
