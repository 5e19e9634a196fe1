/*
 * Finalises a document through sheets and then runs its follow-ups: e-mail, print and save as PDF.
 * finalizeEntry seeds m_sendFlags from the user defaults and asks INEntryFinalizeController for a
 * prognosis. The answer leads to the finalize sheet, to a used-items sheet that can retry while
 * ignoring stock, or to an alert. When the finalize sheet ends, the document is finalised with the
 * edited values and the ticked follow-ups run one after another, each in its own event pass.
 * m_savesInUserDefaults decides whether the ticks are written back. Only a run started by
 * finalizeEntry that reaches the end of the finalize sheet writes them. A follow-up started on a
 * draft finalises the document first, with only that follow-up ticked.
 */
#include "Workbench/Sending/INEntrySendController.h"

#include "Additions/DateAdditions.h"
#include "Model/Controllers/INEntryFinalizeController.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientContact.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOPaymentCondition.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Numbering/INEntryNumberRoll.h"
#include "Model/Parameters/ContextParameters.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Tokens/VQTokenResolver.h"
#include "ViewsAndControls/Bindings/Binder.h"
#include "ViewsAndControls/Bindings/EditorCommit.h"
#include "ViewsAndControls/Sheets/AlertPresenter.h"
#include "ViewsAndControls/Sheets/INWindowController.h"
#include "ViewsAndControls/Sheets/InterfaceServices.h"
#include "ViewsAndControls/Sheets/SheetDialog.h"
#include "Workbench/Sending/SendingLog.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QMainWindow>

#include "ui_FinalizeEntry.h"
#include "ui_UsedItemsWindow.h"

#include <QMenu>
#include <QPushButton>
#include <QTimer>

// These keys name the follow-up ticks both in m_sendFlags and in the finalize sheet's attributes,
// which the sheet's bindings read.
const QString INEntrySendController::kEmailEntryKey = QStringLiteral("emailEntry");
const QString INEntrySendController::kPrintEntryKey = QStringLiteral("printEntry");
const QString INEntrySendController::kSaveAsPDFKey = QStringLiteral("saveAsPDF");
// These user-default keys remember each tick between finalize runs.
const QString INEntrySendController::kFinalizeEmailEntryDefault = QStringLiteral("INFinalizeEmailEntry");
const QString INEntrySendController::kFinalizePrintEntryDefault = QStringLiteral("INFinalizePrintEntry");
const QString INEntrySendController::kFinalizeSaveEntryDefault = QStringLiteral("INFinalizeSaveEntry");
// Name of the context parameter that, when true, lets the prognosis skip the stock check.
const QString INEntrySendController::kIgnoreInventoryControlKey = QStringLiteral("INIgnoreInventoryControl");

namespace {

// The follow-ups in the order they run after finalising, with the user default keeping each tick.
struct FollowUp
{
    // The members refer to the class's static strings instead of copying them.
    const QString &flagKey;
    const QString &defaultsKey;
};
// This order is the order in which follow-ups run: e-mail, then print, then save.
const FollowUp kFollowUps[] = {
    { INEntrySendController::kEmailEntryKey, INEntrySendController::kFinalizeEmailEntryDefault },
    { INEntrySendController::kPrintEntryKey, INEntrySendController::kFinalizePrintEntryDefault },
    { INEntrySendController::kSaveAsPDFKey, INEntrySendController::kFinalizeSaveEntryDefault },
};

// A document without an entry type is never attachable.
bool isAttachable(const MOEntry &entry)
{
    return entry.entryType() && entry.entryType()->isAttachable();
}

} // namespace

INEntrySendController::INEntrySendController(SendingServices services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

INEntrySendController::~INEntrySendController() = default;

void INEntrySendController::setWorkbench(INWorkbench *workbench)
{
    // A null workbench clears m_workbench but keeps the window from before.
    m_workbench = workbench;
    if (workbench)
        m_window = workbench->window();
}

void INEntrySendController::setPreviewController(INPreviewRenderer *renderer)
{
    // A null renderer falls back to the controller's own m_entryRenderer, so actions always get a
    // preview controller.
    m_previewController = renderer ? renderer : &m_entryRenderer;
}

MOEntry *INEntrySendController::lastSelectedEntry() const
{
    // The last entry in the selection is the one acted on. No selection provider, or an empty
    // selection, gives null, and every action then does nothing.
    const QList<MOEntry *> selected = m_selectedEntries ? m_selectedEntries() : QList<MOEntry *>();
    return selected.isEmpty() ? nullptr : selected.last();
}

QMenu *INEntrySendController::sendMenu()
{
    // The menu is built once and returned again on every later call.
    if (m_sendMenu)
        return m_sendMenu.get();
    m_sendMenu = std::make_unique<QMenu>();
    QMenu &menu = *m_sendMenu;
    QAction *finalize = menu.addAction(QIcon::fromTheme(QStringLiteral("object-locked")),
                                       localizedAppString(QStringLiteral("Finalize...")), this,
                                       &INEntrySendController::finalizeSelectedEntry);
    menu.addSeparator();
    const QList<QAction *> followUps {
        menu.addAction(QIcon::fromTheme(QStringLiteral("mail-send")), localizedAppString(QStringLiteral("Email...")),
                       this, &INEntrySendController::emailSelectedEntry),
        menu.addAction(QIcon::fromTheme(QStringLiteral("document-print")), localizedAppString(QStringLiteral("Print...")),
                       this, &INEntrySendController::printSelectedEntry),
        menu.addAction(QIcon::fromTheme(QStringLiteral("document-save-as")),
                       localizedAppString(QStringLiteral("Save as PDF...")), this, &INEntrySendController::saveSelectedEntryAs),
    };
    // Enabling is recomputed from the current selection each time the menu opens. The follow-ups
    // need any selected entry; Finalize also needs canFinalize. The captured actions belong to the
    // menu, which lives as long as m_sendMenu.
    connect(&menu, &QMenu::aboutToShow, this, [this, finalize, followUps] {
        MOEntry *entry = lastSelectedEntry();
        finalize->setEnabled(canFinalize(entry));
        for (QAction *followUp : followUps)
            followUp->setEnabled(entry);
    });
    return m_sendMenu.get();
}

bool INEntrySendController::canFinalize(const MOEntry *entry)
{
    // Finalisable means still a draft, or of an attachable type even if already finalised.
    return entry && (entry->isDraft() || isAttachable(*entry));
}

void INEntrySendController::finalizeSelectedEntry()
{
    finalizeEntry(lastSelectedEntry());
}

void INEntrySendController::saveSelectedEntryAs()
{
    saveEntryAs(lastSelectedEntry());
}

void INEntrySendController::printSelectedEntry()
{
    printEntry(lastSelectedEntry());
}

void INEntrySendController::emailSelectedEntry()
{
    emailEntry(lastSelectedEntry());
}

void INEntrySendController::finalizeEntry(MOEntry *entry)
{
    // Same rule as canFinalize, checked again because the method is also called directly.
    if (!entry || (!entry->isDraft() && !isAttachable(*entry)))
        return;
    m_sendFlags.clear();
    // Without a defaults store, every tick starts unticked.
    for (const FollowUp &followUp : kFollowUps)
        m_sendFlags.insert(followUp.flagKey, m_services.defaults && m_services.defaults->boolValue(followUp.defaultsKey));
    // Only this entry point lets the run write its ticks back. The draft path in runFollowUp and
    // every stopped road reset the flag.
    m_savesInUserDefaults = true;
    prognoseAndFinalizeEntry(entry);
}

void INEntrySendController::saveEntryAs(MOEntry *entry)
{
    runFollowUp(kSaveAsPDFKey, entry);
}

void INEntrySendController::printEntry(MOEntry *entry)
{
    runFollowUp(kPrintEntryKey, entry);
}

void INEntrySendController::emailEntry(MOEntry *entry)
{
    runFollowUp(kEmailEntryKey, entry);
}

void INEntrySendController::prognoseAndFinalizeEntry(MOEntry *entry)
{
    ManagedObjectContext *context = entry ? entry->managedObjectContext() : nullptr;
    if (!context)
        return;
    // Reads the stock-check switch from the document's own context, so each database decides for
    // itself.
    const bool ignore = ContextParameters::parameterObjectValueForName(*context, kIgnoreInventoryControlKey).toBool();
    prognoseAndFinalizeEntry(entry, ignore);
}

void INEntrySendController::prognoseAndFinalizeEntry(MOEntry *entry, bool ignoreInventory)
{
    ManagedObjectContext *context = entry ? entry->managedObjectContext() : nullptr;
    if (!context)
        return;
    Error error;
    const auto result = INEntryFinalizeController(*context).prognoseFinalizeEntry(
        entry, ignoreInventory ? INEntryFinalizeController::Inventory::Ignore : INEntryFinalizeController::Inventory::Check,
        &error);
    switch (result) {
    // CanFinalize opens the finalize sheet; ShortOfStock lets the user see the stock before
    // deciding.
    case INEntryFinalizeController::CanFinalize:
        runFinalizeSheetWithEntry(entry);
        return;
    case INEntryFinalizeController::ShortOfStock:
        runUsedItemsSheet(entry);
        return;
    default:
        // The road stops here: the ticks of this run must not reach the user defaults through a later
        // sheet of another road.
        m_savesInUserDefaults = false;
        showPrognosisAlert(result, error);
        return;
    }
}

void INEntrySendController::showPrognosisAlert(int result, const Error &error)
{
    Alert alert;
    alert.messageText = localizedAppString(QStringLiteral("Could not finalize"));
    // Prefers the error's own description. Without one, the raw result number is shown, e.g.
    // "Prognose result is 3".
    alert.informativeText = !error.localizedDescription().isEmpty()
        ? error.localizedDescription()
        : localizedAppString(QStringLiteral("Prognose result is %1")).arg(result);
    alert.buttons = { localizedAppString(QStringLiteral("Ok")) };
    // Without an alert service, the refusal is not shown at all.
    if (m_services.interface && m_services.interface->alerts)
        m_services.interface->alerts->present(alert, m_window);
}

void INEntrySendController::runUsedItemsSheet(MOEntry *entry)
{
    if (!m_services.interface || !m_services.interface->sheets)
        return;
    // The generated form is shared with the setup closure so it outlives this call; the rows below
    // are filled into it.
    auto ui = std::make_shared<Ui::UsedItemsWindow>();
    m_usedItemsSheet = std::make_unique<INWindowController>([ui](QDialog *dialog) { ui->setupUi(dialog); });
    INWindowController &sheet = *m_usedItemsSheet;
    sheet.setManagedObjectContext(entry->managedObjectContext());
    QVariantList items;
    // One row per line item that has an item: title, number and available stock, right-aligned.
    // Lines without an item are skipped.
    for (MOLineItem *line : entry->lineItems()) {
        MOItem *item = line->item();
        if (!item)
            continue;
        items.append(item->toVariant());
        auto *row = new QTreeWidgetItem(ui->itemsView);
        row->setText(0, item->title());
        row->setText(1, item->nr());
        row->setText(2, item->sumOfAvailableItemsInStock().toString());
        row->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    }
    sheet.attributes().setValueForKey(items, QStringLiteral("usedItems"));
    // The document travels in the sheet's attributes and is read back from there when the sheet
    // ends.
    sheet.attributes().setValueForKey(entry->toVariant(), QStringLiteral("entry"));
    sheet.beginSheet(m_window, *m_services.interface->sheets, [this](int returnCode) {
        // Ownership is released and deletion deferred, so the sheet is not destroyed inside its
        // own callback.
        INWindowController *ended = m_usedItemsSheet.release();
        auto *document = dynamic_cast<MOEntry *>(
            ManagedObject::fromVariant(ended->attributes().valueForKey(QStringLiteral("entry"))));
        ended->deleteLater();
        // OK (return code 1) runs the prognosis again with stock ignored, so this sheet cannot
        // come back for the same shortage.
        if (returnCode == 1 && document) {
            prognoseAndFinalizeEntry(document, true);
            return;
        }
        m_savesInUserDefaults = false;
    });
}

int INEntrySendController::proposedDueDays(const MOEntry &entry, const QDateTime &entryDate)
{
    const QDateTime dueDate = entry.dueDate();
    // The first source with a usable value wins. A stored due date 14 days after the entry date
    // gives 14. A due date on or before the entry date falls through to the next source.
    if (dueDate.isValid() && DateAdditions::daysBetweenDate(entryDate, dueDate) > 0)
        return DateAdditions::daysBetweenDate(entryDate, dueDate);
    // A client's value counts whenever it is set, while the payment terms below count only above
    // zero.
    if (entry.client() && entry.client()->dueDays())
        return *entry.client()->dueDays();
    // The payment terms of the document's payment type for its type.
    if (const MOPaymentCondition *terms = entry.paymentCondition(); terms && terms->dueDays().value_or(0) > 0)
        return *terms->dueDays();
    if (entry.entryType() && entry.entryType()->dueDays())
        return *entry.entryType()->dueDays();
    // Zero when no source has a value, which makes the due date the entry date.
    return 0;
}

void INEntrySendController::runFinalizeSheetWithEntry(MOEntry *entry)
{
    if (!entry || !m_services.interface || !m_services.interface->sheets)
        return;
    // A field of the window still being edited commits first, so the document is finalised as shown.
    if (m_window)
        EditorCommit::commitEditing(m_window->window());

    auto ui = std::make_shared<Ui::FinalizeEntry>();
    m_finalizeSheet = std::make_unique<INWindowController>([ui](QDialog *dialog) { ui->setupUi(dialog); });
    INWindowController &sheet = *m_finalizeSheet;
    sheet.setManagedObjectContext(entry->managedObjectContext());
    ObservableDictionary &attributes = sheet.attributes();
    // The sheet opens with the ticks of this run: from the defaults, or the single tick set by
    // runFollowUp.
    for (const FollowUp &followUp : kFollowUps)
        attributes.setValueForKey(m_sendFlags.value(followUp.flagKey).toBool(), followUp.flagKey);
    attributes.setValueForKey(entry->toVariant(), QStringLiteral("entry"));
    const QDateTime now = m_services.now();
    // A document without a date is proposed as dated now, and its due days are counted from that
    // date.
    const QDateTime entryDate = entry->entryDate().isValid() ? entry->entryDate() : now;
    attributes.setValueForKey(proposedDueDays(*entry, entryDate), QStringLiteral("dueDays"));
    attributes.setValueForKey(entryDate, QStringLiteral("entryDate"));
    attributes.setValueForKey(now, QStringLiteral("sentDate"));
    // An empty number is stored as null, so the number field shows its placeholder instead of an
    // empty text.
    attributes.setValueForKey(entry->nr().isEmpty() ? QVariant() : QVariant(entry->nr()), QStringLiteral("nr"));

    // An empty number field shows the number the document will receive.
    const QString suggested = INEntryNumberRoll::suggestedEntryNumberForEntry(*entry);
    // The suggested number goes to the binder's null placeholder, if the field has one, and to the
    // field itself, so it shows while the field is empty.
    if (auto *binder = ui->numberField->findChild<Binder *>())
        binder->setNullPlaceholder(suggested);
    ui->numberField->setPlaceholderText(suggested);
    ui->numberField->setAccessibleDescription(suggested);
    ui->buttonBox->button(QDialogButtonBox::Ok)->setText(localizedAppString(QStringLiteral("Finalize")));

    // The sheet's end is handled by didEndFinalizeSheet, which also owns the cleanup.
    sheet.beginSheet(m_window, *m_services.interface->sheets, [this](int returnCode) { didEndFinalizeSheet(returnCode); });
}

void INEntrySendController::didEndFinalizeSheet(int returnCode)
{
    // The values are copied out before deletion is scheduled, and deletion is deferred because
    // this runs from the sheet's own callback.
    INWindowController *sheet = m_finalizeSheet.release();
    const QVariantMap attributes = sheet->attributes().values();
    sheet->deleteLater();

    auto *entry = dynamic_cast<MOEntry *>(ManagedObject::fromVariant(attributes.value(QStringLiteral("entry"))));
    ManagedObjectContext *context = entry ? entry->managedObjectContext() : nullptr;
    // Only OK with a document whose context still exists finalises. A cancel skips to the
    // write-back of ticks below.
    if (returnCode == 1 && context) {
        const QDateTime now = m_services.now();
        // A missing due-days value reads as 0, which makes the due date equal to the entry date.
        const int dueDays = attributes.value(QStringLiteral("dueDays")).toInt();
        const QDateTime entryDate = attributes.value(QStringLiteral("entryDate")).toDateTime().isValid()
            ? attributes.value(QStringLiteral("entryDate")).toDateTime()
            : now;
        const QDateTime sentDate = attributes.value(QStringLiteral("sentDate")).toDateTime().isValid()
            ? attributes.value(QStringLiteral("sentDate")).toDateTime()
            : now;
        // Calendar days: the due date keeps the entry date's time of day across a change of daylight saving.
        const QDateTime dueDate = entryDate.toLocalTime().addDays(dueDays);
        // Surrounding blanks are dropped; a number of only blanks is set as a null string.
        const QString nr = attributes.value(QStringLiteral("nr")).toString().trimmed();

        INEntryFinalizeController finalizer(*context);
        Error error;
        // The document may have changed behind the sheet; finalising one that cannot be is refused here
        // with the prognosis' reason rather than raised.
        const auto result = finalizer.prognoseFinalizeEntry(entry, INEntryFinalizeController::Inventory::Ignore, &error);
        // Same rule as canFinalize, checked against the document as it is now.
        const bool refinalizes = !entry->isDraft() && !isAttachable(*entry);
        if (result != INEntryFinalizeController::CanFinalize || refinalizes) {
            showPrognosisAlert(result, error);
        } else {
            entry->setNr(nr.isEmpty() ? QString() : nr);
            finalizer.finalizeEntry(entry, sentDate, entryDate, dueDate, INEntryFinalizeController::Inventory::Ignore,
                                    INEntryFinalizeController::Numbering::KeepNumber, now);
            // A show-entry callback, if set, takes precedence over selecting the document through
            // the workbench.
            if (m_showEntry)
                m_showEntry(*entry);
            else if (m_workbench)
                m_workbench->performAction(INWorkbenchAction::selectActionForEntry(entry));
            // Collects the ticked keys in kFollowUps order, e.g. e-mail and save ticked gives
            // ["emailEntry", "saveAsPDF"].
            QStringList followUps;
            for (const FollowUp &followUp : kFollowUps) {
                if (attributes.value(followUp.flagKey).toBool())
                    followUps.append(followUp.flagKey);
            }
            // The hold and the context pointer let each later pass notice a document or database
            // that has gone away.
            runFollowUpsInOrder(followUps, context, ManagedObjectHold(entry));
        }
    }
    // The ticks are written back whenever this run may save them, even when the sheet was
    // cancelled. The flag is then reset so a later sheet cannot save them again.
    if (m_savesInUserDefaults) {
        if (m_services.defaults) {
            for (const FollowUp &followUp : kFollowUps)
                m_services.defaults->setValue(attributes.value(followUp.flagKey).toBool(), followUp.defaultsKey);
        }
        m_savesInUserDefaults = false;
    }
}

void INEntrySendController::runFollowUpsInOrder(QStringList flagKeys, QPointer<ManagedObjectContext> context,
                                                ManagedObjectHold entry)
{
    // An empty list ends the chain.
    if (flagKeys.isEmpty())
        return;
    // Each follow-up starts in a pass of its own, once the sheet (or the follow-up before) has closed.
    QTimer::singleShot(0, this, [this, flagKeys, context, entry]() mutable {
        auto *document = dynamic_cast<MOEntry *>(entry.get());
        // The chain stops silently if the database was closed or the document deleted while the
        // previous follow-up ran.
        if (!context || !document || document->isDeleted())
            return;
        const QString flagKey = flagKeys.takeFirst();
        // Each follow-up's completion schedules the rest, so the next one starts only after the
        // previous one has ended.
        runFollowUp(flagKey, document, [this, flagKeys, context, entry] {
            runFollowUpsInOrder(flagKeys, context, entry);
        });
    });
}

void INEntrySendController::runFollowUp(const QString &flagKey, MOEntry *entry, std::function<void()> next)
{
    if (!entry)
        return;
    if (entry->isDraft()) {
        // Finalised first, with only this follow-up ticked; the user's stored ticks stay as they are.
        m_sendFlags = { { flagKey, true } };
        m_savesInUserDefaults = false;
        prognoseAndFinalizeEntry(entry);
        return;
    }
    // Actions are created once and shared, so the one being used is prepared again for this
    // document.
    std::shared_ptr<INPreviewShareAction> action = actionForFlag(flagKey);
    prepareAction(*action, *entry);
    // A guarded pointer and a hold, not the raw entry, are captured, because the completion may
    // run after the document or its context is gone.
    QPointer<ManagedObjectContext> context(entry->managedObjectContext());
    ManagedObjectHold hold(entry);
    INPreviewShareAction::Completion completion = [this, flagKey, context, hold, next](bool done) {
        auto *document = dynamic_cast<MOEntry *>(hold.get());
        // Only a message that went out marks the document as e-mailed.
        if (flagKey == kEmailEntryKey && done && context && document && !document->isDeleted())
            document->setEmailedAt(m_services.now());
        // Emitted for every end, whether or not the action went through.
        emit followUpDidEnd(flagKey, done);
        // Continues a chain from runFollowUpsInOrder. A follow-up started directly has no next.
        if (next)
            next();
    };
    // With a workbench, the action runs through the workbench and keeps the completion. Without
    // one, it is performed directly over the window.
    if (m_workbench) {
        action->setCompletion(std::move(completion));
        m_workbench->performAction(action);
    } else {
        action->perform(m_window, std::move(completion));
    }
}

std::shared_ptr<INPreviewShareAction> INEntrySendController::actionForFlag(const QString &flagKey)
{
    // Any key other than e-mail or print gets the save action.
    if (flagKey == kEmailEntryKey) {
        emailAction();
        return m_emailAction;
    }
    if (flagKey == kPrintEntryKey) {
        printAction();
        return m_printAction;
    }
    saveAction();
    return m_saveAction;
}

void INEntrySendController::prepareAction(INPreviewShareAction &action, MOEntry &entry)
{
    // The action acts on the document it was started for, never on whatever is selected by now.
    action.setPreviewController(m_previewController);
    action.setObject(&entry);
    // Only the e-mail action gets subject and body, from the entry type's templates with the
    // document's tokens filled in. The recipient is the contact's address. Each is empty when
    // there is no type or no contact.
    if (auto *email = dynamic_cast<INPreviewEmailAction *>(&action)) {
        const VQTokenResolver resolver = entry.tokenResolver();
        MOEntryType *type = entry.entryType();
        email->setSubject(type ? resolver.resolveComposedString(type->emailSubject()) : QString());
        email->setBody(type ? resolver.resolveComposedString(type->emailBody()) : QString());
        email->setRecipient(entry.contact() ? entry.contact()->email() : QString());
    }
}

INPreviewEmailAction &INEntrySendController::emailAction()
{
    // Each action is created on first use with the shared services and reused afterwards.
    if (!m_emailAction)
        m_emailAction = std::make_shared<INPreviewEmailAction>(m_services);
    return *m_emailAction;
}

INPreviewPrintAction &INEntrySendController::printAction()
{
    if (!m_printAction)
        m_printAction = std::make_shared<INPreviewPrintAction>(m_services);
    return *m_printAction;
}

INPreviewSaveAction &INEntrySendController::saveAction()
{
    if (!m_saveAction)
        m_saveAction = std::make_shared<INPreviewSaveAction>(m_services);
    return *m_saveAction;
}
