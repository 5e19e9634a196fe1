// The payments of a document in a popover beside it: the document with its total and open amount, then
// one row per payment with a menu to edit or remove it, and a button for a new payment. A document
// without payments opens straight on the payment form, proposing its open balance; saving a payment
// closes the popover. The list is 54 points plus 62 per row high. Main thread only.
#pragma once

#include "Workbench/View/INObjectPopUpFiller.h"
#include "Workbench/View/INViewController.h"

#include <QPointer>

#include <memory>

class INPaymentEditViewController;
class MOEntry;
class MOPayment;
class QRect;
class VQPopover;
namespace Ui {
class PaymentsPopoverView;
}

class INPaymentsPopoverViewController : public INViewController
{
    Q_OBJECT

public:
    static constexpr int kListChromeHeight = 54;
    static constexpr int kRowHeight = 62;

    // Opens a popover for the document below `rect` of `view` (the whole view for a null rect); the
    // popover owns the controller and goes with it when it closes.
    static INPaymentsPopoverViewController *showPaymentsForEntry(MOEntry *entry, QWidget *view, const QRect &rect);

    explicit INPaymentsPopoverViewController(MOEntry *entry, QObject *parent = nullptr);
    ~INPaymentsPopoverViewController() override;

    MOEntry *entry() const;
    VQPopover *popover() const;
    void setPopover(VQPopover *popover);
    INPaymentEditViewController *paymentEditViewController() const { return m_paymentEditViewController; }

    // The rows of the list: none without payments, else the document followed by its payments by date.
    QVariantList rows() const;
    QList<MOPayment *> payments() const;
    // The list's height for that many rows.
    static int listHeight(qsizetype rowCount) { return kListChromeHeight + int(rowCount) * kRowHeight; }
    // Whether the form shows in place of the list.
    bool showsEditView() const { return m_showsEditView; }

    // Shows the list again after a change, or the form for a new payment when there is no row.
    void adjustContent();
    void showEditContentForNewPayment();
    void showEditContentForPayment(MOPayment *payment);
    void removePayment(MOPayment *payment);

protected:
    QWidget *loadView() override;

private:
    void showEditView();
    void fillList();
    void paymentWasSaved();

    INPaymentEditViewController *m_paymentEditViewController;
    std::unique_ptr<Ui::PaymentsPopoverView> m_ui;
    QPointer<VQPopover> m_popover;
    // The document and the payments its rows and their menus point to stay while they are listed.
    INObjectPopUpFiller m_listed;
    bool m_showsEditView = false;
};
