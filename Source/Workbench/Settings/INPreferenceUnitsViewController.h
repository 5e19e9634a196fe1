// The settings page of units of measure: add (with an empty name), rename, choose quantity or time,
// the decimals shown, the display format built from the tokens the unit's kind offers, reorder by
// buttons, keys or dragging (the order item and line menus offer them in), delete (refused while
// items or lines use a unit). Main thread only.
#pragma once

#include "Workbench/Settings/INPreferenceListViewController.h"

class MOUnit;

class INPreferenceUnitsViewController : public INPreferenceListViewController
{
    Q_OBJECT

public:
    static const QString kDragType; // "unit.private"
    // The tokens a unit's display format is built from, as a composed string: quantity and unit for a
    // unit of numbers (type 0), hours and unit for a unit of time.
    static const QString kNumberTokens; // "<t><quantity/><unit/></t>"
    static const QString kTimeTokens; // "<t><hours>time</hours><unit/></t>"

    INPreferenceUnitsViewController(INWorkbench *workbench, const QString &nibName, QObject *parent = nullptr);

    static QString tokensString(const MOUnit &unit);
};
