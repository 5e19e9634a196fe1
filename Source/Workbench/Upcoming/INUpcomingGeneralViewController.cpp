/*
 * Drives the overview page for a recurring document. The represented object is resolved to a live
 * entry. The page's three labels and two buttons are refreshed from that entry whenever the object
 * changes or the view loads. The create button makes the next document through the recurring
 * controller, and the reference button selects the recurring document itself. Both buttons select
 * through a workbench action, so the documents pane does the showing.
 */
#include "Workbench/Upcoming/INUpcomingGeneralViewController.h"

#include "Model/Controllers/INEntryRecurringController.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"
#include "Workbench/Actions/INWorkbenchAction.h"

#include "ui_UpcomingGeneralView.h"

#include <QLocale>

INUpcomingGeneralViewController::INUpcomingGeneralViewController(INWorkbench *workbench, QObject *parent)
    : INWorkbenchDetailViewController(workbench, parent)
{ }

INUpcomingGeneralViewController::~INUpcomingGeneralViewController() = default;

MOEntry *INUpcomingGeneralViewController::entry() const
{
    // An object that is not an entry, or an entry already deleted, counts as none, so the page
    // clears instead of showing it.
    auto *entry = dynamic_cast<MOEntry *>(KeyValue::object(representedObject()));
    return entry && !entry->isDeleted() ? entry : nullptr;
}

void INUpcomingGeneralViewController::setRepresentedObject(const QVariant &object)
{
    INWorkbenchDetailViewController::setRepresentedObject(object);
    // Refreshes only after the base class stored the new object, since showEntry reads it back
    // through entry().
    showEntry();
}

MOEntry *INUpcomingGeneralViewController::createUpcomingEntry()
{
    MOEntry *recurring = entry();
    // Without a context there is nowhere to create the next entry.
    if (!recurring || !recurring->managedObjectContext())
        return nullptr;
    // A null result leaves the current selection as it is.
    MOEntry *next = INEntryRecurringController(*recurring->managedObjectContext()).createUpcomingEntryFromEntry(recurring);
    if (next)
        selectEntry(next);
    return next;
}

void INUpcomingGeneralViewController::showReferenceEntry()
{
    selectEntry(entry());
}

void INUpcomingGeneralViewController::selectEntry(MOEntry *shown)
{
    if (shown && workbench())
        workbench()->performAction(INWorkbenchAction::selectActionForEntry(shown));
}

QWidget *INUpcomingGeneralViewController::loadView()
{
    auto *view = new QWidget;
    m_ui = std::make_unique<Ui::UpcomingGeneralView>();
    m_ui->setupUi(view);
    InterfaceLocalizer().localize(view);
    m_ui->createButton->setIcon(QIcon::fromTheme(QStringLiteral("document-new")));
    connect(m_ui->createButton, &QPushButton::clicked, this, [this] { createUpcomingEntry(); });
    connect(m_ui->referenceButton, &QPushButton::clicked, this, &INUpcomingGeneralViewController::showReferenceEntry);
    showEntry();
    return view;
}

void INUpcomingGeneralViewController::showEntry()
{
    // Before loadView there are no widgets to fill; loadView calls showEntry itself once it has
    // built them.
    if (!m_ui)
        return;
    MOEntry *recurring = entry();
    // Only a recurring entry can make a next document, while any entry can be shown as reference.
    m_ui->createButton->setEnabled(recurring && recurring->isRecurring());
    m_ui->referenceButton->setEnabled(recurring != nullptr);
    if (!recurring) {
        for (QLabel *label : { m_ui->nextLabel, m_ui->documentLabel, m_ui->repeatsLabel })
            label->clear();
        return;
    }
    const QLocale locale;
    const QDateTime next = recurring->upcomingInstantiationDate();
    m_ui->nextLabel->setText(next.isValid() ? locale.toString(next.date(), QLocale::LongFormat) : QString());
    const MOEntryType *type = recurring->entryType();
    const MOClient *client = recurring->client();
    // A missing type or client gives an empty part, and a missing number may too. These are
    // removed before joining, so there are no stray separators: type "Invoice", number "17" and no
    // client give "Invoice · 17".
    QStringList parts { type ? type->label() : QString(), recurring->nr(), client ? client->primaryName() : QString() };
    parts.removeAll(QString());
    m_ui->documentLabel->setText(parts.join(QStringLiteral(" · ")));
    // The formats stay untranslated here and are looked up in the string table at use; a mode not
    // in the table gives null and an empty label.
    static const QHash<QString, const char *> every { { INEntryRecurringController::kDaily, "Every %1 day(s)" },
                                                      { INEntryRecurringController::kWeekly, "Every %1 week(s)" },
                                                      { INEntryRecurringController::kMonthly, "Every %1 month(s)" },
                                                      { INEntryRecurringController::kYearly, "Every %1 year(s)" } };
    const char *format = every.value(recurring->recurringMode());
    // A missing period counts as 1, so a weekly entry without one reads "Every 1 week(s)".
    m_ui->repeatsLabel->setText(format ? localizedAppString(QString::fromLatin1(format)).arg(recurring->recurringPeriod().value_or(1))
                                       : QString());
}
