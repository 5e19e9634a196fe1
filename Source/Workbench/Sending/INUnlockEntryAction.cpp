/*
 * Asks the user through the alert presenter whether to unlock the held document and, on the first
 * button, unlocks it with INEntryFinalizeController in the document's own context and plays the
 * unlock sound. The alert's callback works only from copies of the hold, a guarded context and
 * didEnd, never from the action itself, so it does not touch the action when the user answers.
 */
#include "Workbench/Sending/INUnlockEntryAction.h"

#include "Model/Controllers/INEntryFinalizeController.h"
#include "Model/Entities/MOEntry.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Foundation/StringTables.h"
#include "ViewsAndControls/Sheets/AlertPresenter.h"
#include "ViewsAndControls/Sheets/InterfaceServices.h"
#include "Workbench/Sending/INFinalizeSoundPlayer.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QMainWindow>

#include <QPointer>

std::shared_ptr<INUnlockEntryAction> INUnlockEntryAction::unlockActionForEntry(MOEntry *entry, SendingServices services)
{
    auto action = std::make_shared<INUnlockEntryAction>(std::move(services));
    action->setEntry(entry);
    return action;
}

MOEntry *INUnlockEntryAction::entry() const
{
    return dynamic_cast<MOEntry *>(m_entry.get());
}

void INUnlockEntryAction::setEntry(MOEntry *entry)
{
    m_entry = ManagedObjectHold(entry);
}

void INUnlockEntryAction::performWithWorkbench(INWorkbench &workbench)
{
    perform(workbench.window());
}

void INUnlockEntryAction::perform(QWidget *window, std::function<void(bool)> didEnd)
{
    // Without an alert presenter no question can be asked, so nothing is unlocked and didEnd hears
    // false at once.
    if (!m_services.interface || !m_services.interface->alerts) {
        if (didEnd)
            didEnd(false);
        return;
    }
    Alert alert;
    alert.messageText = localizedAppString(QStringLiteral("Really unlock?"));
    alert.informativeText = localizedAppString(QStringLiteral("Unlocking will set this document to draft again"));
    alert.buttons = { localizedAppString(QStringLiteral("Ok")), localizedAppString(QStringLiteral("Cancel")) };
    ManagedObjectHold held = m_entry;
    QPointer<ManagedObjectContext> context(entry() ? entry()->managedObjectContext() : nullptr);
    m_services.interface->alerts->present(alert, window, [held, context, didEnd](int button) {
        auto *document = dynamic_cast<MOEntry *>(held.get());
        // Button 0 is "Ok"; the unlock is skipped if the context was destroyed or the document
        // deleted while the alert was open.
        const bool unlocks = button == 0 && context && document && !document->isDeleted();
        if (unlocks) {
            INEntryFinalizeController(*context).unlockEntry(document);
            INFinalizeSoundPlayer::sharedPlayer().playUnlock();
        }
        if (didEnd)
            didEnd(unlocks);
    });
}
