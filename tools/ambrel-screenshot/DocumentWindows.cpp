/*
 * Builds the document screenshot windows. Each window is a widget over its own freshly opened
 * SampleDatabase. The constructor fills that database with invoices, custom fields, catalogue
 * items or payments, then builds one workbench controller on it and places the controller's view
 * in the window's vertical layout. SampleWindow opens the database and provides the layout and
 * context(). PaymentsWindow holds the payment setup shared by the partly paid and the unpaid
 * variants. NewDocumentSheetWindow does its own setup so it can embed a dialog with no margins.
 * documentWindows only hands out factories, so no window or database exists until one is asked
 * for.
 */
#include "DocumentWindows.h"

#include "Model/Entities/MOAttribute.h"
#include "Model/Entities/MOCategory.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOPayment.h"
#include "Model/Entities/MOPaymentType.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Workbench/Documents/INCatalogInspectorController.h"
#include "Workbench/Documents/INEntryLineItemsEditor.h"
#include "Workbench/Documents/INLineItemPopoverViewController.h"
#include "Workbench/Documents/INMakeDocumentWindowController.h"
#include "Workbench/Documents/INPaymentsPopoverViewController.h"

#include "SampleDatabase.h"

#include <QDialog>
#include <QVBoxLayout>

namespace {

// A window over the sample database that shows one controller's view. Each window holds its controller
// as a member, so that it goes before the database does.
class SampleWindow : public QWidget
{
public:
    // The layout is created first so subclass constructors can call layout()->addWidget. A
    // database that fails to open ends the process through qFatal with the error's text.
    explicit SampleWindow(const QString &title)
    {
        setWindowTitle(title);
        new QVBoxLayout(this);
        Error error;
        if (!m_database.open(&error))
            qFatal("%s", qPrintable(error.toString()));
    }

protected:
    // Dereferences the context without a check. That is sound only once open() has succeeded,
    // which the constructor either ensures or aborts on.
    ManagedObjectContext &context() { return *m_database.context; }
    SampleDatabase m_database;
};

class LineItemPopoverWindow : public SampleWindow
{
public:
    // The base constructor runs before m_editor is built, so the database is already open when
    // context() is handed to the editor.
    LineItemPopoverWindow()
        : SampleWindow(QStringLiteral("Line Details"))
        , m_editor(context())
    {
        MOEntry *invoice = m_database.makeInvoice(
            { { QStringLiteral("Shop window lettering"), QStringLiteral("6"), QStringLiteral("85") } });
        // Two custom line-item fields, both visible. Only Site gets a value below, so Batch shows
        // up empty in the popover.
        for (const char *name : { "Batch", "Site" }) {
            auto *field = context().insertNewObject<MOAttribute>(QString::fromLatin1(MOAttribute::kEntityName));
            field->setContext(QStringLiteral("LineItem"));
            field->setName(QString::fromLatin1(name));
            field->setVisible(true);
        }
        // makeInvoice was given a single line, so first() of the ordered lines is that line.
        MOLineItem *line = invoice->orderedLineItems().first();
        line->setActionDate(QDateTime(QDate(2024, 5, 6), QTime(0, 0)));
        line->setValueForAttributeName(QStringLiteral("Harbour Lane 3"), QStringLiteral("Site"));
        m_editor.setEntry(invoice);
        // The popover is built only after the editor has its entry. Because m_popover is declared
        // after m_editor, it is destroyed before the editor it was built from.
        m_popover = std::make_unique<INLineItemPopoverViewController>(m_editor);
        m_popover->setRepresentedObject(KeyValue::fromObject(line));
        QWidget *content = m_popover->view();
        // The width is fixed. The height comes from the controller's contentHeight, read after the
        // represented object has been set.
        content->setFixedSize(320, m_popover->contentHeight());
        layout()->addWidget(content);
        adjustSize();
    }

private:
    INEntryLineItemsEditor m_editor;
    std::unique_ptr<INLineItemPopoverViewController> m_popover;
};

class CatalogInspectorWindow : public SampleWindow
{
public:
    CatalogInspectorWindow()
        : SampleWindow(QStringLiteral("Catalogue"))
    {
        // The one category of the sample catalogue. Only rows flagged inPaper are put into it.
        auto *paper = context().insertNewObject<MOCategory>(QString::fromLatin1(MOCategory::kEntityName));
        paper->setTitle(QStringLiteral("Paper"));
        const struct {
            const char *nr, *title, *price;
            int label;
            bool inPaper;
        } items[] = {
            { "P-100", "Paper A4, 500 sheets", "6.90", 0, true },  { "P-110", "Paper A3, 250 sheets", "9.40", 0, true },
            { "T-200", "Toner cartridge black", "84.00", 1, false }, { "S-300", "Window lettering per m²", "42.50", 4, false },
            { "S-310", "Design hour", "95.00", 5, false },           { "M-400", "Mounting material", "1250.00", 3, false },
        };
        // One item per row: the two P- rows go into Paper and the other four get no category.
        // Titles are read as UTF-8 because one contains "m²"; the number and price strings are
        // plain Latin-1.
        for (const auto &row : items) {
            auto *item = context().insertNewObject<MOItem>(QString::fromLatin1(MOItem::kEntityName));
            item->setNr(QString::fromLatin1(row.nr));
            item->setTitle(QString::fromUtf8(row.title));
            item->setPrice(Decimal::fromString(QString::fromLatin1(row.price)));
            item->setLabelColorIndex(row.label);
            item->setCategory(row.inPaper ? paper : nullptr);
        }
        // Processes the pending insertions of the category and items before the inspector is built
        // on the same context.
        context().processPendingChanges();
        m_inspector = std::make_unique<INCatalogInspectorController>(context());
        layout()->addWidget(m_inspector->view());
        resize(340, 300);
    }

private:
    std::unique_ptr<INCatalogInspectorController> m_inspector;
};

// The payments popover of an invoice with a bank transfer as payment type; `paid` payments recorded.
class PaymentsWindow : public SampleWindow
{
protected:
    // One recorded payment. day is the day of the month within the month and year the constructor
    // fixes; amount is parsed as a Decimal string; slip is the payment's slip text.
    struct Paid
    {
        int day;
        const char *amount, *slip;
    };

    PaymentsWindow(const QString &title, const QList<std::tuple<QString, QString, QString>> &lines,
                   const QString &number, const QList<Paid> &paid)
        : SampleWindow(title)
    {
        MOEntry *invoice = m_database.makeInvoice(lines);
        // An empty number keeps whatever number makeInvoice assigned, which is the case
        // PaymentFormWindow relies on by passing QString().
        if (!number.isEmpty())
            invoice->setNr(number);
        MOPaymentType *transfer = MOPaymentType::insertPaymentType(context());
        transfer->setName(QStringLiteral("Bank transfer"));
        // The transfer type is made the default only when there are no payments, which is the
        // PaymentFormWindow case. Each recorded payment names the type explicitly anyway.
        transfer->setIsDefault(paid.isEmpty());
        for (const Paid &row : paid) {
            auto *payment = context().insertNewObject<MOPayment>(QString::fromLatin1(MOPayment::kEntityName));
            payment->setAmount(Decimal::fromString(QString::fromLatin1(row.amount)));
            payment->setPaymentDate(QDateTime(QDate(2024, 4, row.day), QTime(10, 0)));
            payment->setPaymentType(transfer);
            payment->setSlip(QString::fromLatin1(row.slip));
            // Each payment copies the invoice's currency, then is tied to the invoice through
            // setEntry.
            payment->setCurrency(invoice->currency());
            payment->setEntry(invoice);
        }
        context().processPendingChanges();
        // The popover is built last, from the invoice alone, after the payment insertions have
        // been processed.
        m_payments = std::make_unique<INPaymentsPopoverViewController>(invoice);
        layout()->addWidget(m_payments->view());
        adjustSize();
    }

private:
    std::unique_ptr<INPaymentsPopoverViewController> m_payments;
};

class PaymentsPopoverWindow : public PaymentsWindow
{
public:
    // Two lines, its own document number and two payments. As the description says, this leaves
    // the invoice partly paid.
    PaymentsPopoverWindow()
        : PaymentsWindow(QStringLiteral("Payments"),
                         { { QStringLiteral("Discovery workshop"), QStringLiteral("8"), QStringLiteral("95") },
                           { QStringLiteral("Wireframes"), QStringLiteral("12"), QStringLiteral("80") } },
                         QStringLiteral("RE-2024-17"),
                         { { 4, "500.00", "Transfer 0417-22" }, { 18, "250.00", "Cash" } })
    { }
};

// A document without payments: the popover opens on the form, proposing what is open.
class PaymentFormWindow : public PaymentsWindow
{
public:
    // No number and no payments, so the base makes the transfer type the default.
    PaymentFormWindow()
        : PaymentsWindow(QStringLiteral("New Payment"),
                         { { QStringLiteral("Shop window lettering"), QStringLiteral("6"), QStringLiteral("85") } },
                         QString(), {})
    { }
};

// The sheet of "Process as..." with two estimates: both linked, their lines in two groups.
class NewDocumentSheetWindow : public QWidget
{
public:
    NewDocumentSheetWindow()
    {
        setWindowTitle(QStringLiteral("New Document"));
        new QVBoxLayout(this);
        // Zero margins let the embedded sheet fill the whole window. This class opens its database
        // itself instead of deriving from SampleWindow.
        layout()->setContentsMargins(0, 0, 0, 0);
        Error error;
        if (!m_database.open(&error))
            qFatal("%s", qPrintable(error.toString()));
        MOEntry *first = m_database.makeInvoice({ { QStringLiteral("Discovery workshop"), QStringLiteral("8"), QStringLiteral("95") },
                                                  { QStringLiteral("Wireframes"), QStringLiteral("12"), QStringLiteral("80") },
                                                  { QStringLiteral("Visual design"), QStringLiteral("20"), QStringLiteral("1250.50") } });
        MOEntry *second = m_database.makeInvoice({ { QStringLiteral("Usability test"), QStringLiteral("1"), QStringLiteral("640") } });
        // Both estimates share one entry type, looked up by name. The preset then asks for an
        // Invoice made from both of them as source entries.
        MOEntryType *estimate = MOEntryType::entryTypeForTypeName(QStringLiteral("Estimate"), *m_database.context);
        first->setEntryType(estimate);
        first->setNr(QStringLiteral("AN-2024-3"));
        second->setEntryType(estimate);
        second->setNr(QStringLiteral("AN-2024-4"));
        INMakeDocumentController::Preset preset;
        preset.entryType = MOEntryType::entryTypeForTypeName(QStringLiteral("Invoice"), *m_database.context);
        preset.sourceEntries = { first, second };
        m_controller = std::make_unique<INMakeDocumentWindowController>(*m_database.context, preset, nullptr, nullptr);
        QDialog *sheet = m_controller->window();
        // Passing Qt::Widget turns the dialog into a plain child widget, so it is drawn inside
        // this window rather than as a window of its own.
        sheet->setParent(this, Qt::Widget);
        layout()->addWidget(sheet);
        sheet->show();
        // The height follows the sheet's size hint plus 120.
        resize(560, sheet->sizeHint().height() + 120);
    }
    // Resetting in the destructor body runs before any member or the QWidget base is destroyed.
    // The controller therefore goes while both the database and the reparented sheet still exist.
    ~NewDocumentSheetWindow() override { m_controller.reset(); }

private:
    SampleDatabase m_database;
    std::unique_ptr<INMakeDocumentWindowController> m_controller;
};

} // namespace

// Each entry pairs a name and description with a factory lambda. Every call of a factory builds a
// new window with a new database.
QList<ScreenshotWindow> documentWindows()
{
    return {
        { QStringLiteral("NewDocumentSheet"), QStringLiteral("The new-document sheet processing two estimates"),
          [] { return std::make_unique<NewDocumentSheetWindow>(); } },
        { QStringLiteral("LineItemPopover"), QStringLiteral("The details popover of a line with two custom fields"),
          [] { return std::make_unique<LineItemPopoverWindow>(); } },
        { QStringLiteral("CatalogInspector"), QStringLiteral("The catalogue beside a document's lines"),
          [] { return std::make_unique<CatalogInspectorWindow>(); } },
        { QStringLiteral("PaymentsPopover"), QStringLiteral("The payments of a partly paid invoice"),
          [] { return std::make_unique<PaymentsPopoverWindow>(); } },
        { QStringLiteral("PaymentForm"), QStringLiteral("The payment form proposing an invoice's open amount"),
          [] { return std::make_unique<PaymentFormWindow>(); } },
    };
}
