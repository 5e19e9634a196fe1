// The commands that make a smart collection: "New Smart Folder" (documents), "New Smart Catalog"
// (items), "New Payments Report" and "New Clients Report". The new collection shows in the sidebar and
// starts with its target's default search (wrapped in an AND, so that the editor shows it as a group);
// it then opens in the reports pane for editing. Main thread only.
#pragma once

#include "Platform/ObjectStore/ManagedObjectHold.h"
#include "Platform/Predicates/Predicate.h"
#include "Workbench/Actions/INWorkbenchAction.h"

class MOSmartCollection;

class INMakeSmartCollectionAction : public INWorkbenchAction
{
public:
    // "Entry", "Item", "Payment" or "Client".
    explicit INMakeSmartCollectionAction(QString targetEntityName);

    // Registers the action under its class name; it is made with the argument "targetEntityName".
    static void registerAction();

    const QString &targetEntityName() const { return m_targetEntityName; }
    // An AND holding the target's default: payments and documents of the current month, items with a
    // price, clients with an open balance; an empty AND for another target.
    static PredicatePtr defaultPredicateForTargetEntityName(const QString &targetEntityName);

    void performWithWorkbench(INWorkbench &workbench) override;
    // The collection the last run made (null before the first run or once deleted).
    MOSmartCollection *lastCollection() const;

private:
    QString m_targetEntityName;
    ManagedObjectHold m_lastCollection;
};
