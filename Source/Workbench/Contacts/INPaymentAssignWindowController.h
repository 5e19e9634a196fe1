// The sheet that splits a payment over the client's open documents ("PaymentAssignWindow"): one row per
// document with a check box, its open balance and the amount it takes (typed in the payment's currency),
// and what stays with the client below. OK splits the payment (INPaymentAssignment); Cancel changes
// nothing. Made once by the payments pane; main thread only.
#pragma once

#include "ViewsAndControls/Sheets/SheetRunner.h"
#include "Workbench/Contacts/INPaymentAssignment.h"

#include <QObject>

#include <memory>

class DecimalFormatter;
class INWindowController;
class QDialog;
namespace Ui {
class PaymentAssignWindow;
}

class INPaymentAssignWindowController : public QObject
{
    Q_OBJECT

public:
    explicit INPaymentAssignWindowController(QObject *parent = nullptr);
    ~INPaymentAssignWindowController() override;

    QDialog *window() const;
    INPaymentAssignment &assignment() { return m_assignment; }
    // Shows the sheet for the payment on `parent`; OK splits it.
    void showWindowWithPayment(MOPayment *payment, QWidget *parent, SheetRunner &runner);
    // The text shown in the amount cell of a row (for tests).
    QString amountText(int row) const;

private:
    void reloadTable();
    void amountEdited(int row, const QString &text);

    INPaymentAssignment m_assignment;
    std::unique_ptr<Ui::PaymentAssignWindow> m_ui;
    std::unique_ptr<INWindowController> m_sheet;
    std::unique_ptr<DecimalFormatter> m_formatter;
    bool m_reloading = false;
};
