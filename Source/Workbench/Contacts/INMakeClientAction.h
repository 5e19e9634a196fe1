// The command that makes one new client or supplier ("New Client", "New Supplier", the tool bar's
// Contact button): a client of the database's default group with the next client number and the roles
// the action was made with, as one undo step, shown selected in the clients pane. Main thread only.
#pragma once

#include "Workbench/Actions/INWorkbenchAction.h"

class ManagedObjectContext;
class MOClient;

class INMakeClientAction : public INWorkbenchAction
{
public:
    INMakeClientAction() = default;

    // Registers "INMakeClientAction" with the workbench's actions (arguments "client", "supplier").
    static void registerAction();
    static std::shared_ptr<INMakeClientAction> actionForClient(bool isClient, bool isSupplier);

    bool isClient() const { return m_isClient; }
    void setIsClient(bool value) { m_isClient = value; }
    bool isSupplier() const { return m_isSupplier; }
    void setIsSupplier(bool value) { m_isSupplier = value; }

    void performWithWorkbench(INWorkbench &workbench) override;
    // The client, made in `context` as a run makes it (not shown anywhere).
    MOClient *makeClient(ManagedObjectContext &context) const;

private:
    bool m_isClient = false;
    bool m_isSupplier = false;
};
