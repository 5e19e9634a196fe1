/*
 * Binds the payment form's widgets to an INPaymentEditor. Each prepare method lets the editor fill
 * its values, holds the objects involved through m_popUps, and then copies the values into the
 * fields with showValues. readValues goes the other way, from the fields back into the editor's
 * values, and done chains readValues with the editor's saveEditContent, showing any refusal in the
 * error label. The fields exist only after loadView, so before it showValues does nothing and
 * readValues reports success without reading; loadView then shows whatever the editor already
 * holds.
 */
#include "Workbench/Documents/INPaymentEditViewController.h"

#include "Additions/DateAdditions.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOPayment.h"
#include "Model/Entities/MOPaymentType.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ViewsAndControls/Formatters/INPriceFormatter.h"
#include "Workbench/Documents/INEntryLock.h"

#include "ui_PaymentEditView.h"

#include <QPushButton>

namespace {

// Every object of the entity, by the key, for a pop-up.
QList<ManagedObject *> sortedObjects(ManagedObjectContext &context, const char *entityName, const char *key)
{
    // The empty predicate fetches every object of the entity, and the single sort descriptor
    // orders them by the given key, so the currency pop-up, for example, lists currencies by their
    // code.
    return context.executeFetchRequest(
        FetchRequest(QString::fromLatin1(entityName), {}, { SortDescriptor(QString::fromLatin1(key)) }));
}

} // namespace

INPaymentEditViewController::INPaymentEditViewController(QObject *parent)
    : INViewController(parent)
{ }

INPaymentEditViewController::~INPaymentEditViewController() = default;

void INPaymentEditViewController::prepareContentForNewPaymentWithEntry(MOEntry *entry)
{
    m_editor.prepareContentForNewPaymentWithEntry(entry);
    // Holding comes after the editor prepared, so the held objects are the newly chosen entry,
    // payment type and currency rather than those of the previous preparation.
    holdEditedObjects();
    showValues();
}

void INPaymentEditViewController::prepareContentForNewPaymentWithClient(MOClient *client)
{
    m_editor.prepareContentForNewPaymentWithClient(client);
    holdEditedObjects();
    showValues();
}

void INPaymentEditViewController::prepareContentForEditingPayment(MOPayment *payment)
{
    m_editor.prepareContentForEditingPayment(payment);
    holdEditedObjects();
    showValues();
}

QWidget *INPaymentEditViewController::loadView()
{
    auto *view = new QWidget;
    m_ui = std::make_unique<Ui::PaymentEditView>();
    m_ui->setupUi(view);
    m_ui->buttonBox->button(QDialogButtonBox::Save)->setDefault(true);
    // The date reads as the payments list and every date button write dates.
    m_ui->dateField->setDisplayFormat(DateAdditions::shortFormatPattern());
    // The payment done returns is not needed here; a successful save is reported through
    // didSavePayment, and a refusal stays visible in the form.
    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, [this] { done(); });
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, [this] {
        if (didCancel)
            didCancel();
    });
    // The amount reads in the chosen currency.
    connect(m_ui->currencyPopUp, &QComboBox::currentIndexChanged, this, [this] {
        // Changing the currency re-reads every field and shows them again, so the amount is
        // reformatted with the new currency's code; when the amount text cannot be parsed, the
        // fields stay as typed and the reason is dropped.
        QString reason;
        if (readValues(&reason))
            showValues();
    });
    // A prepare call made before the view existed found no fields, so the values it prepared are
    // shown now.
    showValues();
    return view;
}

void INPaymentEditViewController::holdEditedObjects()
{
    const INPaymentEditor::Values &values = m_editor.values();
    m_popUps.hold({ m_editor.entry(), m_editor.client(), m_editor.payment(), values.paymentType, values.currency });
}

void INPaymentEditViewController::showValues()
{
    if (!m_ui)
        return;
    // Filling the currency pop-up changes its current index; without the blocker, that would run
    // the currencyPopUp handler, which reads and shows the values again while they are still being
    // shown.
    const QSignalBlocker blockCurrency(m_ui->currencyPopUp);
    const INPaymentEditor::Values &values = m_editor.values();
    const QString code = values.currency ? values.currency->code() : QString();
    m_ui->amountField->setText(
        values.amount ? INPriceFormatter({}, code).stringForObjectValue(QVariant::fromValue(*values.amount)) : QString());
    // Index 0 stands for incoming and 1 for outgoing; readValues uses the same mapping.
    m_ui->directionPopUp->setCurrentIndex(values.isOutgoing ? 1 : 0);
    // An invalid or missing date shows today, and readValues then keeps today's time of day.
    m_ui->dateField->setDate(values.paymentDate.isValid() ? values.paymentDate.date() : QDate::currentDate());
    m_ui->slipField->setText(values.slip);
    // Without a context (for instance after preparing with a null entry), the pop-ups keep their
    // previous contents.
    if (ManagedObjectContext *context = m_editor.managedObjectContext()) {
        m_popUps.fill(m_ui->paymentTypePopUp, sortedObjects(*context, MOPaymentType::kEntityName, "name"),
                      values.paymentType,
                      [](ManagedObject *type) { return static_cast<MOPaymentType *>(type)->name(); });
        m_popUps.fill(m_ui->currencyPopUp, sortedObjects(*context, MOCurrency::kEntityName, "code"), values.currency,
                      [](ManagedObject *currency) { return static_cast<MOCurrency *>(currency)->code(); });
    }
    m_ui->errorLabel->clear();
    m_ui->errorLabel->hide();
    // Focusing and selecting the amount lets typing replace the proposed value directly.
    m_ui->amountField->setFocus();
    m_ui->amountField->selectAll();
}

bool INPaymentEditViewController::readValues(QString *reason)
{
    if (!m_ui)
        return true;
    INPaymentEditor::Values &values = m_editor.values();
    // dynamic_cast yields null when the current item carries no currency, for example in an empty
    // pop-up; validate then refuses the save with "Choose a currency."
    values.currency = dynamic_cast<MOCurrency *>(KeyValue::object(m_ui->currencyPopUp->currentData()));
    values.paymentType = dynamic_cast<MOPaymentType *>(KeyValue::object(m_ui->paymentTypePopUp->currentData()));
    values.isOutgoing = m_ui->directionPopUp->currentIndex() == 1;
    // The time of day stays as proposed or stored; the user picks the day.
    QDateTime date = values.paymentDate.isValid() ? values.paymentDate : QDateTime::currentDateTime();
    date.setDate(m_ui->dateField->date());
    values.paymentDate = date;
    values.slip = m_ui->slipField->text();
    const QString text = m_ui->amountField->text().trimmed();
    // A blank amount is not a read failure: the amount is cleared, and validate refuses it later
    // with its own message.
    if (text.isEmpty()) {
        values.amount.reset();
        return true;
    }
    QVariant amount;
    // The amount is parsed with the currency chosen just above, not the one shown before.
    const INPriceFormatter formatter({}, values.currency ? values.currency->code() : QString());
    if (!formatter.getObjectValue(&amount, text, reason))
        return false;
    values.amount = amount.value<Decimal>();
    return true;
}

MOPayment *INPaymentEditViewController::done()
{
    QString reason;
    Error error;
    MOPayment *payment = nullptr;
    // The editor checks and writes only when every field was read; otherwise the error is built
    // from the formatter's reason, or from the default message when the formatter gave none.
    if (readValues(&reason))
        payment = m_editor.saveEditContent(&error);
    else
        error = Error(INEntryLock::kErrorDomain, INPaymentEditor::InvalidAmountErrorCode,
                      reason.isEmpty()
                          ? localizedAppString(QStringLiteral("The amount of a payment must be a number above 0."))
                          : reason);
    // Both a read failure and a refusal by the editor end here, and both show
    // error.localizedDescription() and put the focus back on the amount.
    if (!payment) {
        if (m_ui) {
            m_ui->errorLabel->setText(error.localizedDescription());
            m_ui->errorLabel->show();
            m_ui->amountField->setFocus();
        }
        return nullptr;
    }
    // The editor's own didSavePayment has already run inside saveEditContent; this callback comes
    // after it.
    if (didSavePayment)
        didSavePayment(payment);
    return payment;
}
