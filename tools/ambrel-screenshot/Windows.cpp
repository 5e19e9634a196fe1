/*
 * Gathers the screenshot windows the tool can open by name. Two are built here from the interface
 * kit alone, with no database. They are followed by the control, sending, document, scripting and
 * designer lists. KitSampler and KitSheet both put a bound field into its refused state through
 * showRefusedEntry, which must run after that field's Binder exists.
 */
#include "Windows.h"

#include "ControlWindows.h"
#include "DesignerWindows.h"
#include "DocumentWindows.h"
#include "ScriptingWindows.h"
#include "SendingWindows.h"

#include "Additions/INTimeFormatter.h"
#include "Platform/Foundation/Decimal.h"
#include "ViewsAndControls/Bindings/Binder.h"
#include "ViewsAndControls/Bindings/ObservableDictionary.h"
#include "ViewsAndControls/Commands/CommandRouter.h"
#include "ViewsAndControls/Commands/StandardCommands.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "ViewsAndControls/Controls/INSortPopUpButton.h"
#include "ViewsAndControls/Formatters/INPriceFormatter.h"
#include "ViewsAndControls/Sheets/HeaderStrip.h"
#include "ViewsAndControls/Sheets/SheetDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Records standing in for documents, so the sampler needs no database.
QVariantList sampleDocuments()
{
    // Six rows, with client names read as UTF-8 for their accented letters. The gross amounts
    // include a zero and a negative value.
    const struct {
        const char *nr;
        const char *client;
        const char *gross;
    } rows[] = {
        {"RE-2024-9", "Hartmann Schreinerei", "1250.00"}, {"RE-2024-10", "Café Lindner", "86.40"},
        {"AN-2024-3", "Baumann & Söhne", "4310.75"},     {"RE-2024-11", "Atelier Roth", "640.00"},
        {"LS-2024-7", "Café Lindner", "0.00"},            {"GU-2024-1", "Hartmann Schreinerei", "-120.00"},
    };
    QVariantList documents;
    for (const auto &row : rows) {
        // The map keys are the same key paths the table columns and the sort pop-up use.
        documents.append(QVariantMap{{QStringLiteral("nr"), QString::fromUtf8(row.nr)},
                                     {QStringLiteral("client"), QString::fromUtf8(row.client)},
                                     {QStringLiteral("gross"), QVariant::fromValue(Decimal::fromString(QString::fromLatin1(row.gross)))}});
    }
    return documents;
}

// A bound field as it looks after the user typed text its formatter cannot read.
void showRefusedEntry(QLineEdit *field, const QString &text)
{
    field->setText(text);
    // setText does not emit textEdited in Qt, so it is emitted by hand to look like typing.
    // commitEditing then pushes the text through the field's formatter. findChild expects a Binder
    // child of the field and yields null if there is none.
    emit field->textEdited(text);
    field->findChild<Binder *>()->commitEditing();
}

// The kit's pieces together in one window: a menu and tool bar through the command router, the header
// strip with a sort pop-up, a list over an array controller and a form of bound fields.
class KitSampler : public QMainWindow
{
public:
    KitSampler()
    {
        setWindowTitle(QStringLiteral("Ambrel"));
        resize(900, 520);
        // The router hands out one action per command name, shared by the Edit menu and the tool
        // bar.
        auto *router = new CommandRouter(this);
        QMenu *edit = menuBar()->addMenu(QStringLiteral("Edit"));
        for (const QString &command : {StandardCommands::kUndo, StandardCommands::kRedo, StandardCommands::kCut,
                                       StandardCommands::kCopy, StandardCommands::kPaste, StandardCommands::kFind})
            edit->addAction(router->action(command));
        router->watchMenu(edit);
        QToolBar *tools = addToolBar(QStringLiteral("Tools"));
        tools->addAction(router->action(StandardCommands::kNew));
        tools->addAction(router->action(StandardCommands::kPrint));
        tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

        HeaderStrip *strip = HeaderStrip::install(this);
        strip->resize(900, 30);
        auto *sort = new INSortPopUpButton;
        sort->setAvailableSortDescriptorKeyPaths({QStringLiteral("nr"), QStringLiteral("client"), QStringLiteral("gross")});
        strip->addView(new QLabel(QStringLiteral("Documents")), 10);
        strip->addView(sort, 800);

        auto *split = new QSplitter(this);
        auto *table = new QTableView(split);
        // The gross column formats its Decimal values with the shared price formatter and aligns
        // them to the right.
        ArrangedColumn gross(QStringLiteral("gross"), QStringLiteral("gross"), QStringLiteral("Gross"), m_price);
        gross.alignment = Qt::AlignRight | Qt::AlignVCenter;
        m_documents.setColumns({{QStringLiteral("nr"), QStringLiteral("nr"), QStringLiteral("Number")},
                                {QStringLiteral("client"), QStringLiteral("client"), QStringLiteral("Client")},
                                gross});
        // The content is set before the table is attached. Sorting then starts on the first
        // column, the number, ascending.
        m_documents.setContent(sampleDocuments());
        m_documents.attachView(table);
        table->horizontalHeader()->setStretchLastSection(true);
        table->setSortingEnabled(true);
        table->sortByColumn(0, Qt::AscendingOrder);

        auto *form = new QWidget(split);
        auto *layout = new QFormLayout(form);
        auto *number = new QLineEdit;
        auto *price = new QLineEdit;
        // m_draft has no "nr" entry, so the number field is left to its "Draft" placeholder. The
        // price field shows m_draft's 12 through m_price.
        new Binder(number, &m_draft, QStringLiteral("nr"), BinderOptions::withNullPlaceholder(QStringLiteral("Draft")));
        new Binder(price, &m_draft, QStringLiteral("price"), BinderOptions::withFormatter(m_price));
        layout->addRow(QStringLiteral("Number"), number);
        layout->addRow(QStringLiteral("Price"), price);
        // Runs after both binders exist, since showRefusedEntry looks up the price field's Binder.
        showRefusedEntry(price, QStringLiteral("12abc"));
        split->addWidget(table);
        split->addWidget(form);
        split->setSizes({600, 300});
        setCentralWidget(split);
    }

private:
    // One formatter, German locale and euros, shared by the gross column and the price binder.
    std::shared_ptr<INPriceFormatter> m_price = std::make_shared<INPriceFormatter>(QStringLiteral("de_DE"), QStringLiteral("EUR"));
    ArrayController m_documents;
    ObservableDictionary m_draft{{{QStringLiteral("price"), QVariant::fromValue(Decimal(12))}}};
};

// A sheet as the kit makes one: a form of bound fields over an attributes dictionary, OK and Cancel, the
// hours shown by the time formatter and a price the user typed that cannot be read.
class KitSheet : public SheetDialog
{
public:
    KitSheet()
    {
        setWindowTitle(QStringLiteral("Edit Item"));
        resize(420, 170);
        auto *layout = new QVBoxLayout(this);
        auto *form = new QFormLayout;
        auto *title = new QLineEdit;
        auto *hours = new QLineEdit;
        auto *price = new QLineEdit;
        new Binder(title, &m_attributes, QStringLiteral("title"), BinderOptions::withNullPlaceholder(QStringLiteral("No Title")));
        new Binder(hours, &m_attributes, QStringLiteral("hours"), BinderOptions::withFormatter(m_hours));
        new Binder(price, &m_attributes, QStringLiteral("price"), BinderOptions::withFormatter(m_price));
        form->addRow(QStringLiteral("Title"), title);
        form->addRow(QStringLiteral("Hours"), hours);
        form->addRow(QStringLiteral("Price"), price);
        layout->addLayout(form);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        connect(buttons, &QDialogButtonBox::accepted, this, &SheetDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &SheetDialog::reject);
        layout->addWidget(buttons);
        // OK pressed while the price cannot be read: the sheet stays open with the field marked.
        showRefusedEntry(price, QStringLiteral("12,5O"));
    }

private:
    std::shared_ptr<INTimeFormatter> m_hours = std::make_shared<INTimeFormatter>();
    std::shared_ptr<INPriceFormatter> m_price = std::make_shared<INPriceFormatter>(QStringLiteral("de_DE"), QStringLiteral("EUR"));
    // hours holds 1.75 for the time formatter to display. title has no entry, so that field shows
    // its "No Title" placeholder.
    ObservableDictionary m_attributes{{{QStringLiteral("hours"), QVariant::fromValue(Decimal::fromString(u"1.75"))},
                                       {QStringLiteral("price"), QVariant::fromValue(Decimal(12))}}};
};

} // namespace

const QList<ScreenshotWindow> &screenshotWindows()
{
    // A function-local static, built once on the first call and kept for the program's life. The
    // kit windows come first, followed by the other lists in the order they are joined.
    static const QList<ScreenshotWindow> windows = QList<ScreenshotWindow>{
        {QStringLiteral("KitSampler"), QStringLiteral("The interface kit's pieces in one window"),
         [] { return std::make_unique<KitSampler>(); }},
        {QStringLiteral("KitSheet"), QStringLiteral("A sheet of bound fields refusing a price it cannot read"),
         [] { return std::make_unique<KitSheet>(); }},
    } + controlScreenshotWindows() + sendingWindows() + documentWindows() + scriptingWindows() + designerWindows();
    return windows;
}
