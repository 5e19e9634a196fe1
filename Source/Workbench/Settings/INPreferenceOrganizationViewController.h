// The settings page of the organisation: the database's owner (the last "StoreOwner" record), its
// company, name, address and numbers, edited in place. Main thread only.
#pragma once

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

private:
    MOStoreOwner *m_storeOwner = nullptr;
};
