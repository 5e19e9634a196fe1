/*
 * Sets up the upcoming pane on top of the generic content controller: entity, columns, search and
 * sort key paths, and the two detail pages are fixed at construction. Only the filters depend on
 * time. They are computed from now(), which prefers the interface services' clock and falls back
 * to the system time. They are rebuilt on each call of refreshAvailableFilterPredicates. Column
 * widths are fitted once, after the table view has loaded.
 */
#include "Workbench/Upcoming/INWorkbenchUpcomingController.h"

#include "Additions/DateAdditions.h"
#include "Platform/Dispatch/DispatchClock.h"
#include "Platform/Foundation/StringTables.h"
#include "ViewsAndControls/Sheets/InterfaceServices.h"
#include "Workbench/Application/INApplicationServices.h"
#include "Workbench/Content/ClientNameSearch.h"
#include "Workbench/Content/INContentControllerRegistry.h"
#include "Workbench/Content/ListColumnWidths.h"
#include "Workbench/Sending/INPreviewDetailViewController.h"
#include "Workbench/Sending/INPreviewViewControllerEntryDelegate.h"
#include "Workbench/Upcoming/INUpcomingGeneralViewController.h"

#include <QTableView>


// Both detail controllers are created with this controller as their parent.
INWorkbenchUpcomingController::INWorkbenchUpcomingController(INWorkbench *workbench, QObject *parent)
    : INWorkbenchContentController(workbench, parent)
    , m_overviewController(new INUpcomingGeneralViewController(workbench, this))
    , m_referenceController(new INPreviewDetailViewController(
          workbench, std::make_unique<INPreviewViewControllerEntryDelegate>(), this))
{
    setTitle(localizedAppString(QStringLiteral("Upcoming")));
    setEmptySelectionTitle(localizedAppString(QStringLiteral("No Documents")));
    m_overviewController->setTitle(localizedAppString(QStringLiteral("Overview")));
    m_referenceController->setTitle(localizedAppString(QStringLiteral("Reference")));
    // The pages are handed over in this order: overview, then reference.
    setDetailViewControllers({ m_overviewController, m_referenceController });
    // The filters are first built here from the current time; later refreshes replace them.
    refreshAvailableFilterPredicates();
}

INWorkbenchUpcomingController::~INWorkbenchUpcomingController() = default;

void INWorkbenchUpcomingController::registerController()
{
    // The registry can then make this controller by the workbench's upcoming key.
    INContentControllerRegistry::registerController<INWorkbenchUpcomingController>(
        QString::fromLatin1(INWorkbench::kUpcomingControllerKey));
}

QList<ArrangedColumn> INWorkbenchUpcomingController::columns() const
{
    // The first value of each column is the identifier that viewDidLoad's width samples and fill
    // column refer to. The second is the key path read for each row, so "next" shows
    // upcomingInstantiationDate.
    return { { QStringLiteral("next"), QStringLiteral("upcomingInstantiationDate"), QStringLiteral("Next Date") },
             { QStringLiteral("nr"), QStringLiteral("nr"), QStringLiteral("Number") },
             { QStringLiteral("entryType.label"), QStringLiteral("entryType.label"), QStringLiteral("Type") },
             { QStringLiteral("client.primaryName"), QStringLiteral("client.primaryName"), QStringLiteral("Client") },
             { QStringLiteral("subject"), QStringLiteral("subject"), QStringLiteral("Subject") } };
}

QStringList INWorkbenchUpcomingController::searchKeyPaths() const
{
    // Number and subject are searched along with whatever client name paths ClientNameSearch
    // supplies.
    return QStringList { QStringLiteral("nr"), QStringLiteral("subject") } + ClientNameSearch::keyPaths();
}

QStringList INWorkbenchUpcomingController::availableSortDescriptorKeyPaths() const
{
    return { QStringLiteral("upcomingInstantiationDate"), QStringLiteral("nr"), QStringLiteral("client.primaryName") };
}

void INWorkbenchUpcomingController::viewDidLoad()
{
    // Widths can be fitted only once the base class has loaded the table.
    INWorkbenchContentController::viewDidLoad();
    // The subject takes what the date, number, type and client, sized for typical values, leave.
    if (QTableView *table = tableView())
        ListColumnWidths::fitColumns(*table, columns(),
                                     { { QStringLiteral("next"), QStringLiteral("30 Sep 2026") },
                                       { QStringLiteral("nr"), QStringLiteral("00000") },
                                       { QStringLiteral("entryType.label"), QStringLiteral("Invoice") },
                                       { QStringLiteral("client.primaryName"), QStringLiteral("Hartmann & Sons") } },
                                     QStringLiteral("subject"));
}

QDateTime INWorkbenchUpcomingController::now() const
{
    // The clock is taken from the interface services when there is one; a missing workbench,
    // missing services or missing clock all fall back to the system time.
    const InterfaceServices *interface = workbench() ? workbench()->services().interface : nullptr;
    return interface && interface->clock ? interface->clock->currentDateTime() : QDateTime::currentDateTime();
}

INWorkbenchContentController::FilterGroups INWorkbenchUpcomingController::filterGroups(const QDateTime &now)
{
    // The lower bound is the Unix epoch, so a due date already passed falls inside every range.
    // With 3 months, the range runs from the epoch to three months past now.
    const QDateTime epoch = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    QList<FilterPredicate> group;
    for (int months : kFilterMonths) {
        const QVariantList range { epoch, DateAdditions::dateByAddingMonths(now, months) };
        // The string table's "%@" placeholder is replaced by the month count, giving "Next 6
        // months". The predicate's "%@" takes the two-element range list as its bounds.
        group.append({ localizedAppString(QStringLiteral("Next %@ months")).replace(QStringLiteral("%@"), QString::number(months)),
                       Predicate::parse(QStringLiteral("upcomingInstantiationDate between %@"), { QVariant(range) }) });
    }
    // All filters form a single group, in the order of kFilterMonths.
    return { group };
}

void INWorkbenchUpcomingController::refreshAvailableFilterPredicates()
{
    setAvailableFilterPredicates(filterGroups(now()));
}
