// The settings page of payment types: add, rename, make the default, delete (refused while payments,
// documents or document types use a type). Main thread only.
#pragma once

#include "Workbench/Settings/INPreferenceListViewController.h"

class INPreferencePaymentTypesViewController : public INPreferenceListViewController
{
    Q_OBJECT

public:
    INPreferencePaymentTypesViewController(INWorkbench *workbench, const QString &nibName, QObject *parent = nullptr);

    // The title of a payment type in a menu: its name, with "(Default)" after the default type's.
    static QString menuTitle(const ManagedObject *paymentType);
};
