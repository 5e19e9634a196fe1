/*
 * Shows a payment's INPaymentAssignment as a table with four columns: document, date, open balance
 * and amount. The assignment is applied when the sheet ends with code 1. Each tick in column 0 or
 * amount edit in column 3 goes into the assignment, and the table is then rebuilt from it.
 * m_reloading keeps the rebuild's own item changes from being read as edits. Amounts are read and
 * shown with the formatter of the payment's currency.
 */
#include "Workbench/Contacts/INPaymentAssignWindowController.h"

#include "Additions/DateAdditions.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOPayment.h"
#include "Platform/Foundation/DecimalFormatter.h"
#include "Platform/Foundation/StringTables.h"
#include "ViewsAndControls/Sheets/INWindowController.h"
#include "ViewsAndControls/Sheets/SheetDialog.h"

#include "ui_PaymentAssignWindow.h"

#include <QHeaderView>

INPaymentAssignWindowController::INPaymentAssignWindowController(QObject *parent)
    : QObject(parent)
    , m_ui(std::make_unique<Ui::PaymentAssignWindow>())
    , m_formatter(std::make_unique<DecimalFormatter>())
{
    m_sheet = std::make_unique<INWindowController>([this](QDialog *dialog) { m_ui->setupUi(dialog); });
    m_ui->rowsTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    connect(m_ui->rowsTable, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        // Without this guard, every setItem in reloadTable would fire itemChanged and feed the
        // table's own values back as edits.
        if (m_reloading)
            return;
        if (item->column() == 0)
            m_assignment.setInclude(item->row(), item->checkState() == Qt::Checked);
        else if (item->column() == 3)
            amountEdited(item->row(), item->text());
        // Rebuilt once the table has finished with the edited cell.
        QMetaObject::invokeMethod(this, &INPaymentAssignWindowController::reloadTable, Qt::QueuedConnection);
    });
}

INPaymentAssignWindowController::~INPaymentAssignWindowController() = default;

QDialog *INPaymentAssignWindowController::window() const
{
    return m_sheet->window();
}

void INPaymentAssignWindowController::showWindowWithPayment(MOPayment *payment, QWidget *parent, SheetRunner &runner)
{
    m_assignment = INPaymentAssignment(payment);
    // Amounts read and show in the payment's currency.
    const MOCurrency *currency = payment ? payment->currency() : nullptr;
    // With no payment, no currency or no currency formatter, a plain DecimalFormatter is used, so
    // m_formatter is never null.
    m_formatter = currency ? currency->numberFormatter() : std::make_unique<DecimalFormatter>();
    if (!m_formatter)
        m_formatter = std::make_unique<DecimalFormatter>();
    reloadTable();
    m_sheet->beginSheet(parent, runner, [this](int returnCode) {
        // Only return code 1 splits the payment; either way the assignment is then cleared, which
        // lets go of the payment.
        if (returnCode == 1)
            m_assignment.splitPayment();
        m_assignment = INPaymentAssignment();
    });
}

QString INPaymentAssignWindowController::amountText(int row) const
{
    const QTableWidgetItem *item = m_ui->rowsTable->item(row, 3);
    return item ? item->text() : QString();
}

void INPaymentAssignWindowController::amountEdited(int row, const QString &text)
{
    // Typed with or without the currency's symbol.
    bool ok = false;
    // Text the currency's formatter rejects is tried again with a plain formatter. If neither can
    // read it, the row keeps its amount, and the rebuild shows the old value again.
    Decimal amount = m_formatter->fromString(text, &ok);
    if (!ok)
        amount = DecimalFormatter().fromString(text, &ok);
    if (ok)
        m_assignment.setAmount(row, amount);
}

void INPaymentAssignWindowController::reloadTable()
{
    m_reloading = true;
    const QList<INPaymentAssignment::Row> &rows = m_assignment.rows();
    QTableWidget *table = m_ui->rowsTable;
    // Every cell gets a new item on each rebuild, and the table takes ownership of it.
    table->setRowCount(int(rows.size()));
    for (int index = 0; index < rows.size(); ++index) {
        const INPaymentAssignment::Row &row = rows.at(index);
        const MOEntry *entry = row.document();
        const QString type = entry && entry->entryType() ? entry->entryType()->label() : QString();
        auto *document = new QTableWidgetItem(QStringLiteral("%1 %2").arg(type, entry ? entry->nr() : QString()));
        // The document column can only be ticked, and date and open balance are read-only. Only
        // the amount column keeps the default flags, which make it editable.
        document->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        document->setCheckState(row.include ? Qt::Checked : Qt::Unchecked);
        table->setItem(index, 0, document);
        auto *date = new QTableWidgetItem(entry ? DateAdditions::shortFormat(entry->entryDate()) : QString());
        date->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        table->setItem(index, 1, date);
        auto *open = new QTableWidgetItem(entry ? m_formatter->toString(entry->totalBalance()) : QString());
        open->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        open->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table->setItem(index, 2, open);
        auto *amount = new QTableWidgetItem(m_formatter->toString(row.amount));
        amount->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table->setItem(index, 3, amount);
    }
    const MOPayment *payment = m_assignment.payment();
    m_ui->paymentLabel->setText(
        rows.isEmpty() ? localizedAppString(QStringLiteral("The client has no open documents in the payment's currency."))
                       : localizedAppString(QStringLiteral("Tick the documents the payment of %1 goes to."))
                             .arg(payment ? m_formatter->toString(payment->amount().value_or(Decimal(0))) : QString()));
    // Read from the assignment on each rebuild, so the label follows every tick and amount edit.
    m_ui->remainingLabel->setText(localizedAppString(QStringLiteral("Stays with the client: %1"))
                                      .arg(m_formatter->toString(m_assignment.remainingAmount())));
    // Cleared last, so user edits after the rebuild are heard again.
    m_reloading = false;
}
