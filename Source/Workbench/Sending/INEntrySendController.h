// The road of a document from draft to sent: the finalise command (stock and content prognosis, the
// stock window, the finalise sheet with number, dates, due days and the follow-up ticks) and the three
// follow-ups e-mail, print and save as PDF, each also usable alone (a draft is finalised first). The
// follow-ups run one after the other, in that order, on the document that was finalised, each after the
// one before it has ended. Owned by the window whose documents it sends; main thread only.
#pragma once

#include "Workbench/Sending/INPreviewShareAction.h"
#include "Workbench/Sending/INPreviewViewControllerEntryDelegate.h"
#include "Workbench/Sending/INPreviewRenderer.h"
#include "Workbench/Sending/SendingServices.h"
#include "Workbench/Workbench/INWorkbench.h"

#include "Platform/ObjectStore/ManagedObjectHold.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>

class INWindowController;
class ManagedObjectContext;
class MOEntry;
class QMenu;
class QWidget;

class INEntrySendController : public QObject
{
    Q_OBJECT

public:
    // The follow-up ticks: keys of `sendFlags` and of the finalise sheet's attributes.
    static const QString kEmailEntryKey; // "emailEntry"
    static const QString kPrintEntryKey; // "printEntry"
    static const QString kSaveAsPDFKey; // "saveAsPDF"
    // The user defaults that keep the finalise command's ticks.
    static const QString kFinalizeEmailEntryDefault; // "INFinalizeEmailEntry"
    static const QString kFinalizePrintEntryDefault; // "INFinalizePrintEntry"
    static const QString kFinalizeSaveEntryDefault; // "INFinalizeSaveEntry"
    // The per-database parameter that switches the stock check off.
    static const QString kIgnoreInventoryControlKey; // "INIgnoreInventoryControl"

    explicit INEntrySendController(SendingServices services, QObject *parent = nullptr);
    ~INEntrySendController() override;

    // The window the sheets, panels and alerts belong to.
    QWidget *window() const { return m_window; }
    void setWindow(QWidget *window) { m_window = window; }
    // The workbench whose documents are sent: its window holds the sheets, it performs the share
    // actions, and a document just finalised is shown in it (unless setShowEntry says otherwise).
    INWorkbench *workbench() const { return m_workbench; }
    void setWorkbench(INWorkbench *workbench);
    // Renders the PDFs; a document renderer of its own unless the preview's is given.
    INPreviewRenderer *previewController() const { return m_previewController; }
    void setPreviewController(INPreviewRenderer *renderer);
    // Shows a document that was just finalised (the workbench selects its type's list and the document).
    void setShowEntry(std::function<void(MOEntry &entry)> showEntry) { m_showEntry = std::move(showEntry); }
    // The documents the send menu's commands act on; the last one is taken.
    void setSelectedEntries(std::function<QList<MOEntry *>()> selected) { m_selectedEntries = std::move(selected); }

    // The send menu: finalise, e-mail, print, save as PDF, on the last selected document; each command
    // is enabled only where it can act. Made on first use, owned by the controller.
    QMenu *sendMenu();
    // The document the send menu's commands act on (the last selected), or null.
    MOEntry *lastSelectedEntry() const;
    // Whether the finalise command acts on the document: a draft, or a document of an attachable type.
    static bool canFinalize(const MOEntry *entry);
    // The send menu's commands, on the last selected document.
    void finalizeSelectedEntry();
    void saveSelectedEntryAs();
    void printSelectedEntry();
    void emailSelectedEntry();

    // The finalise command: drafts, and documents of attachable types, go through the prognosis to the
    // finalise sheet with the ticks the user last chose; other finalised documents are left alone.
    void finalizeEntry(MOEntry *entry);
    // The follow-ups: on a finalised document at once; a draft is finalised first with only this tick set.
    void saveEntryAs(MOEntry *entry);
    void printEntry(MOEntry *entry);
    void emailEntry(MOEntry *entry);

    void prognoseAndFinalizeEntry(MOEntry *entry);
    void prognoseAndFinalizeEntry(MOEntry *entry, bool ignoreInventory);
    void runFinalizeSheetWithEntry(MOEntry *entry);

    const QVariantMap &sendFlags() const { return m_sendFlags; }
    bool savesInUserDefaults() const { return m_savesInUserDefaults; }
    // The sheet being shown, for tests and screenshots; null when none is.
    INWindowController *finalizeSheet() const { return m_finalizeSheet.get(); }
    INWindowController *usedItemsSheet() const { return m_usedItemsSheet.get(); }
    INPreviewEmailAction &emailAction();
    INPreviewPrintAction &printAction();
    INPreviewSaveAction &saveAction();

    // The due days the finalise sheet proposes for a document dated `entryDate`: the calendar days from
    // that date to the document's due date when that lies later, else the client's due days, else those of
    // the payment terms (the payment type's condition for the document's type), else the document type's,
    // else 0.
    static int proposedDueDays(const MOEntry &entry, const QDateTime &entryDate);

signals:
    // A follow-up ("emailEntry", "printEntry", "saveAsPDF") ended; `done` as its action's completion.
    void followUpDidEnd(const QString &flagKey, bool done);

private:
    void didEndFinalizeSheet(int returnCode);
    void runFollowUp(const QString &flagKey, MOEntry *entry, std::function<void()> next = {});
    void runFollowUpsInOrder(QStringList flagKeys, QPointer<ManagedObjectContext> context, ManagedObjectHold entry);
    std::shared_ptr<INPreviewShareAction> actionForFlag(const QString &flagKey);
    void prepareAction(INPreviewShareAction &action, MOEntry &entry);
    void showPrognosisAlert(int result, const Error &error);
    void runUsedItemsSheet(MOEntry *entry);

    SendingServices m_services;
    QPointer<QWidget> m_window;
    INPreviewViewControllerEntryDelegate m_entryDelegate;
    INPreviewRenderer m_entryRenderer { m_entryDelegate };
    INPreviewRenderer *m_previewController = &m_entryRenderer;
    std::function<void(MOEntry &)> m_showEntry;
    std::function<QList<MOEntry *>()> m_selectedEntries;
    QVariantMap m_sendFlags;
    bool m_savesInUserDefaults = false;
    std::unique_ptr<INWindowController> m_finalizeSheet;
    std::unique_ptr<INWindowController> m_usedItemsSheet;
    QPointer<INWorkbench> m_workbench;
    std::shared_ptr<INPreviewEmailAction> m_emailAction;
    std::shared_ptr<INPreviewPrintAction> m_printAction;
    std::shared_ptr<INPreviewSaveAction> m_saveAction;
    std::unique_ptr<QMenu> m_sendMenu;
};
