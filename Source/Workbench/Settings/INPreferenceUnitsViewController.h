// The settings page of units of measure: add (with an empty name), rename, choose quantity or time,
// the decimals shown, reorder (the order item and line menus offer them in), delete (refused while
// items or lines use a unit). Main thread only.
#pragma once

#include "Workbench/Settings/INPreferenceListViewController.h"

class INPreferenceUnitsViewController : public INPreferenceListViewController
{
    Q_OBJECT

public:
    INPreferenceUnitsViewController(INWorkbench *workbench, const QString &nibName, QObject *parent = nullptr);
};
