// The settings page of salutations and the address format: per-database texts with placeholders
// (database parameters "INDefaultCompanySalutation", "INDefaultFemaleSalutation",
// "INDefaultMaleSalutation", "INDefaultAddressFormat"), edited in token fields. Main thread only.
#pragma once

#include "Workbench/View/INWorkbenchDetailViewController.h"

#include <memory>

class INProxyParams;

class INPreferenceSalutationViewController : public INWorkbenchDetailViewController
{
    Q_OBJECT

public:
    INPreferenceSalutationViewController(INWorkbench *workbench, const QString &nibName, QObject *parent = nullptr);
    ~INPreferenceSalutationViewController() override;

    UndoManager *undoManager() const override;

protected:
    QWidget *loadView() override;

private:
    std::unique_ptr<INProxyParams> m_params;
};
