// The "Info" detail view of a document: its head as a form ("EntryGeneralView.ui"): the client and the
// project chosen from the database's lists, the dates, the subject, the payment type, the currency with
// the rate its prices stand at (stored or fetched), monthly recurrence; its payments and the send menu. Typed fields are bound to the document;
// the choosers and buttons go through INEntryGeneralEditor, so each edit is one undo step and a locked
// document refuses it. A locked document shows read-only with its unlock button. Main thread only.
#pragma once

#include "Workbench/Documents/INEntryGeneralEditor.h"
#include "Workbench/Sending/SendingServices.h"
#include "Workbench/View/INWorkbenchDetailViewController.h"

#include <memory>

class ArrayController;
class INCurrencyFetcher;
class INPaymentsPopoverViewController;
class MOPaymentType;
class QComboBox;
namespace Ui {
class EntryGeneralView;
}

class INEntryGeneralViewController : public INWorkbenchDetailViewController
{
    Q_OBJECT

public:
    // Unlocking asks through `services` (the workbench's interface services when not given).
    explicit INEntryGeneralViewController(INWorkbench *workbench, QObject *parent = nullptr);
    ~INEntryGeneralViewController() override;

    void setSendingServices(SendingServices services) { m_services = std::move(services); }

    void setRepresentedObject(const QVariant &object) override;
    UndoManager *undoManager() const override;

    INEntryGeneralEditor &editor() { return *m_editor; }
    MOEntry *entry() const { return m_editor->entry(); }
    // "<number> - <type>": the title of the views pushed from here.
    QString contentTitle() const { return INEntryGeneralEditor::contentTitle(entry()); }

    // The commands of the form; a refusal is shown as an alert on the window.
    void chooseClient(MOClient *client);
    void chooseProject(MOProject *project);
    void removeProject();
    void choosePaymentType(MOPaymentType *paymentType);
    void toggleRecurring(bool on);
    void changeCurrencySettings();
    // Fetches the rate of the document's currency from the rate service the user set and converts the
    // prices at it; a failure is shown with its reason and changes nothing.
    void fetchCurrency();
    INCurrencyFetcher &fetcher() { return *m_fetcher; }
    // Asks to unlock the document; it becomes editable when the user confirms.
    void unlockEntry();
    // The document's payments in a popover on the payments button (for documents that keep a balance).
    INPaymentsPopoverViewController *showPaymentsPopover();
    // Shows the document's client in the contacts, where that pane exists.
    bool canDisplayClient() const;
    void displayClient();
    // What the form shows of the client under its chooser: the document's address and the contact's
    // e-mail.
    static QString clientDetails(const MOEntry *document);

protected:
    QWidget *loadView() override;
    // The choosers' lists let go of the database's objects before its context goes.
    void workbenchWillClose(const Notification &notification) override;

private:
    // Shows the document again: the choosers' current items, the rate, the title and what may be edited.
    void refresh();
    void bindFields();
    void showError(const Error &error);
    static void selectObject(QComboBox *chooser, const ManagedObject *object);

    std::unique_ptr<INEntryGeneralEditor> m_editor;
    INCurrencyFetcher *m_fetcher;
    SendingServices m_services;
    std::unique_ptr<Ui::EntryGeneralView> m_ui;
    ArrayController *m_paymentTypes = nullptr;
    QMetaObject::Connection m_changes;
    bool m_refreshing = false;
};
