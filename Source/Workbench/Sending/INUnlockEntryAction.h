// Turns a finalised document back into a draft after the user confirms "Really unlock?" in an alert on
// the window; the unlock sound plays once it is done. Made per document; main thread only.
#pragma once

#include "Workbench/Actions/INWorkbenchAction.h"
#include "Workbench/Sending/SendingServices.h"

#include "Platform/ObjectStore/ManagedObjectHold.h"

#include <functional>

class MOEntry;
class QWidget;

class INUnlockEntryAction : public INWorkbenchAction
{
public:
    explicit INUnlockEntryAction(SendingServices services) : m_services(std::move(services)) { }

    static std::shared_ptr<INUnlockEntryAction> unlockActionForEntry(MOEntry *entry, SendingServices services);

    MOEntry *entry() const;
    void setEntry(MOEntry *entry);

    // Asks on `window`; "Ok" unlocks the document and plays the sound, "Cancel" changes nothing.
    // `didEnd` (may be empty) hears whether the document was unlocked.
    void perform(QWidget *window, std::function<void(bool unlocked)> didEnd = {});
    // Asks on the workbench's window.
    void performWithWorkbench(INWorkbench &workbench) override;

private:
    SendingServices m_services;
    ManagedObjectHold m_entry;
};
