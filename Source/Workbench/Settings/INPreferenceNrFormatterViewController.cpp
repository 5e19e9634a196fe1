/*
 * Builds the number-format page. Its single list section starts from the document types page's
 * list, adds a next-number column and field, and turns off delete. A footer grid shows the formats
 * and counters of items, clients and projects, read and written as database parameters through
 * proxies. Formats are checked by an INNumberFormatFormatter: the documents roll for the list, the
 * entities roll for the footer. A refused footer format shows its reason in a message line under
 * the grid.
 */
#include "Workbench/Settings/INPreferenceNrFormatterViewController.h"

#include "Model/Entities/MOEntryType.h"
#include "Model/Parameters/INProxyParams.h"
#include "Platform/Foundation/StringTables.h"
#include "ViewsAndControls/Bindings/Binder.h"
#include "Workbench/Settings/INNumberFormatFormatter.h"
#include "Workbench/Settings/INPreferenceDocumentTypesViewController.h"
#include "Workbench/Settings/INPreferenceFormatterItemProxy.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include <limits>

INPreferenceNrFormatterViewController::INPreferenceNrFormatterViewController(INWorkbench *workbench,
                                                                             const QString &nibName, QObject *parent)
    : INPreferenceListViewController(workbench, nibName, parent)
    , m_params(std::make_unique<INProxyParams>(managedObjectContext()))
{
    setDescription(QStringLiteral("Numbers are made from a format: text with tokens in braces, such as "
                                  "INV-{date_Y}-{counter_4}. Tokens: {counter_1} to {counter_6} (the counter "
                                  "with 1 to 6 digits), {date_Y} {date_y} {date_m} {date_d}; documents also "
                                  "{ccounter_4} and {pcounter_4} (the client's and project's running number), "
                                  "{client_nr} and {project_nr}."));
    const auto formats = std::make_shared<INNumberFormatFormatter>(INNumberFormatFormatter::Roll::Documents);
    // Takes the document types list with the same formatter for its format column, so the column
    // and the field below agree.
    INPreferenceListConfiguration list = INPreferenceDocumentTypesViewController::listOfTypes(formats);
    list.columns.append(
        ArrangedColumn(QStringLiteral("counter"), QStringLiteral("counter"), QStringLiteral("Next Number")));
    // Counters and formats are edited here, not types, so the list offers no Delete.
    list.deletable = false;
    // The format field checks what is entered with the documents roll and refuses a format that
    // could not make a number.
    INPreferenceField format { QStringLiteral("numberFormat"), QStringLiteral("Number format") };
    format.formatter = formats;
    list.fields
        = { format, { QStringLiteral("counter"), QStringLiteral("Next number"), INPreferenceField::Kind::Integer } };
    addSection(std::move(list));

    // The order here is the order formatItems promises and the order of the footer's rows.
    for (const char *key : { "Item", "Client", "Project" })
        m_items.push_back(std::make_unique<INPreferenceFormatterItemProxy>(QString::fromLatin1(key), m_params.get()));
}

// Binders still alive are deleted before the members go. One whose field was already destroyed
// reads as null through its QPointer, and deleting null does nothing.
INPreferenceNrFormatterViewController::~INPreferenceNrFormatterViewController()
{
    // The binders read the rows, which go first.
    for (const QPointer<Binder> &binder : std::as_const(m_binders))
        delete binder.data();
}

// Empty until setupFooter has run; an entry is null once its field was destroyed.
QList<Binder *> INPreferenceNrFormatterViewController::itemBinders() const
{
    QList<Binder *> binders;
    for (const QPointer<Binder> &binder : m_binders)
        binders.append(binder.data());
    return binders;
}

void INPreferenceNrFormatterViewController::setupFooter(QVBoxLayout *layout)
{
    auto *box = new QWidget;
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(localizedAppString(QStringLiteral("Clients, Items and Projects")));
    title->setStyleSheet(QStringLiteral("font-weight: bold;"));
    grid->addWidget(title, 0, 0, 1, 3);
    grid->addWidget(new QLabel(localizedAppString(QStringLiteral("Number format"))), 1, 1);
    grid->addWidget(new QLabel(localizedAppString(QStringLiteral("Last number"))), 1, 2);
    auto *message = new QLabel;
    message->setObjectName(QStringLiteral("formatItemsMessage"));
    message->setWordWrap(true);
    message->hide();
    // One entities-roll formatter is shared by the three format fields.
    const auto formats = std::make_shared<INNumberFormatFormatter>(INNumberFormatFormatter::Roll::Entities);
    int row = 2;
    for (const auto &item : m_items) {
        auto *format = new QLineEdit;
        format->setObjectName(item->composeKey() + QStringLiteral("NumberFormatField"));
        auto *counter = new QSpinBox;
        counter->setObjectName(item->composeKey() + QStringLiteral("CounterField"));
        // Counters run from 0 up to the largest int the spin box can hold.
        counter->setRange(0, std::numeric_limits<int>::max());
        // The label's buddy is the format field, so the label's mnemonic focuses it.
        auto *label = new QLabel(item->valueForKey(QStringLiteral("label")).toString() + QLatin1Char(':'));
        label->setBuddy(format);
        grid->addWidget(label, row, 0);
        grid->addWidget(format, row, 1);
        grid->addWidget(counter, row, 2);
        auto *formatBinder
            = new Binder(format, item.get(), QStringLiteral("numberFormat"), BinderOptions::withFormatter(formats));
        auto *counterBinder = new Binder(counter, item.get(), QStringLiteral("counter"));
        for (Binder *binder : { formatBinder, counterBinder }) {
            binder->followContext(managedObjectContext());
            m_binders.append(binder);
        }
        // All three format binders write to one message line. A refusal shows its reason, an empty
        // reason hides it, so the latest edit decides what it shows. The label as context ends the
        // connection when it goes.
        connect(formatBinder, &Binder::editRefused, message, [message](const QString &reason) {
            message->setText(reason);
            message->setVisible(!reason.isEmpty());
        });
        ++row;
    }
    // The message spans all three columns under the last row.
    grid->addWidget(message, row, 0, 1, 3);
    // Only the format column takes extra width.
    grid->setColumnStretch(1, 1);
    layout->addWidget(box);
}
