// The payment form: amount, date, payment type, reference, currency and direction of a new payment of
// a document or a client, or of a payment being edited. It shows the values INPaymentEditor proposes,
// and writes them to the payment only on Save, after the editor checked them; a refusal stays in the
// form with its reason. Used in the payments popover of a document and by the client panes.
// Main thread only.
#pragma once

#include "Workbench/Documents/INPaymentEditor.h"
#include "Workbench/View/INObjectPopUpFiller.h"
#include "Workbench/View/INViewController.h"

#include <functional>
#include <memory>

namespace Ui {
class PaymentEditView;
}

class INPaymentEditViewController : public INViewController
{
    Q_OBJECT

public:
    explicit INPaymentEditViewController(QObject *parent = nullptr);
    ~INPaymentEditViewController() override;

    INPaymentEditor &editor() { return m_editor; }

    // Fill the form (see INPaymentEditor) and show it.
    void prepareContentForNewPaymentWithEntry(MOEntry *entry);
    void prepareContentForNewPaymentWithClient(MOClient *client);
    void prepareContentForEditingPayment(MOPayment *payment);

    // Save: reads the fields and saves through the editor; the saved payment, or null with the reason
    // shown in the form.
    MOPayment *done();

    // Heard after Save wrote a payment, and after Cancel.
    std::function<void(MOPayment *)> didSavePayment;
    std::function<void()> didCancel;

protected:
    QWidget *loadView() override;

private:
    // The form's objects stay while it shows them: those the editor edits and those its pop-ups list.
    void holdEditedObjects();
    void showValues();
    // Reads the fields into the editor's values; false with the reason when the amount cannot be read.
    bool readValues(QString *reason);

    INPaymentEditor m_editor;
    std::unique_ptr<Ui::PaymentEditView> m_ui;
    INObjectPopUpFiller m_popUps;
};
