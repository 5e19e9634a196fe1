/*
 * The sidebar's archive section: sent, dated documents grouped into year items with month
 * children, each item filtering its period with a half-open predicate. reloadChildren works out
 * which months have documents. On the first load, with a shared coordinator and no unsaved
 * documents, it does so on a background reader, and take brings the result back on the main queue.
 * Otherwise it reads on the main context at once. A Reading is shared between the read and the
 * section; clearing its owner is how a superseded or destroyed section drops a pending result.
 * showMonths reuses year and month items matched by represented object and makes only the missing
 * ones.
 */
#include "Workbench/Sidebar/INSidebarArchiveSection.h"

#include "Additions/ContextAdditions.h"
#include "Additions/DateAdditions.h"
#include "Model/Entities/MOEntry.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/ObjectStore/ContextChanges.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Workbench/Support/BackgroundStoreReader.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <algorithm>
#include <map>

namespace {

const QString kEntryDateKey = QStringLiteral("entryDate");
const QString kSentDateKey = QStringLiteral("sentDate");
// The documents the section lists: sent and dated.
const QString kSentAndDated = QStringLiteral("sentDate != nil AND entryDate != nil");

bool isDocument(const ManagedObject *object)
{
    return object->entity().name() == QLatin1String(MOEntry::kEntityName);
}

} // namespace

// One read of the months on the reader's thread, handed back on the main thread.
struct INSidebarArchiveSection::Reading
{
    INSidebarArchiveSection *owner = nullptr; // main thread; null once the months are no longer wanted
    // (year, month) pairs in ascending date order, as monthsIn finds them.
    QList<std::pair<int, int>> months;
    Error error;
};

PredicatePtr INSidebarArchiveSection::periodPredicate(const QDateTime &start, const QDateTime &end)
{
    // Half open, so a document dated at the first instant of a month is listed under that month only.
    return Predicate::parse(QStringLiteral("sentDate != nil AND entryDate >= %@ AND entryDate < %@"), { start, end });
}

INSidebarArchiveSection::INSidebarArchiveSection(ManagedObjectContext *context)
    : INSidebarManagedSection({}, QString::fromLatin1(MOEntry::kEntityName), context)
{
    // Only sent, dated documents belong to the section; the same condition bounds every month
    // search.
    setFetchPredicate(Predicate::parse(kSentAndDated));
    setSortDescriptors({ SortDescriptor(kEntryDateKey, true) });
}

INSidebarArchiveSection::~INSidebarArchiveSection()
{
    // Clearing the owner keeps a result already queued to the main queue from reaching this
    // destroyed section.
    if (m_reading)
        m_reading->owner = nullptr;
    m_reader.reset();
}

QList<std::pair<int, int>> INSidebarArchiveSection::fetchMonths() const
{
    ManagedObjectContext *context = managedObjectContext();
    return context ? monthsIn(*context) : QList<std::pair<int, int>>();
}

// Static, so the same search runs on the main context or the reader's context. Example: documents
// dated Jan 5, Jan 20 and Mar 3 of 2024 give a minimum of Jan 5, so (2024,1), then the search from
// Feb 1. That gives a minimum of Mar 3, so (2024,3), then the search from Apr 1. Nothing is left,
// so the loop ends after three queries.
QList<std::pair<int, int>> INSidebarArchiveSection::monthsIn(ManagedObjectContext &context)
{
    QList<std::pair<int, int>> months;
    // From the oldest sent document, each step asks for the earliest date of a later month: as many
    // queries as months with documents, each one step in the entry-date index, no document read.
    QDateTime from;
    for (;;) {
        const PredicatePtr sent = from.isValid()
            ? Predicate::parse(kSentAndDated + QLatin1String(" AND entryDate >= %@"), { from })
            : Predicate::parse(kSentAndDated);
        const FetchRequest request(QString::fromLatin1(MOEntry::kEntityName), sent);
        Error error;
        const QDateTime date
            = context.aggregateForFetchRequest(request, QStringLiteral("@min.") + kEntryDateKey, &error).toDateTime();
        if (!error.isNull())
            ContextAdditions::logError(error);
        // An invalid date means no document remains, or the query failed after logging; either way
        // the list ends here.
        if (!date.isValid())
            break;
        const DateAdditions::DateComponents components = DateAdditions::dateComponents(date);
        months.append({ components.year, components.month });
        from = DateAdditions::beginOfNextMonth(date);
    }
    return months;
}

std::unique_ptr<INSidebarItem> INSidebarArchiveSection::makeYearItem(int year) const
{
    // Every item opens the entry controller. The year is its represented object, which showMonths
    // matches to reuse it.
    auto item = std::make_unique<INSidebarItem>(QString::fromLatin1(INWorkbench::kEntryControllerKey));
    item->setTitle(QString::number(year));
    item->setImage(QStringLiteral("document-library"));
    item->setIdentifier(QString::number(year));
    item->setRepresentedObject(qint64(year));
    const QDateTime start = DateAdditions::dateWithYearMonthDay(year, 1, 1);
    item->setPredicate(periodPredicate(start, DateAdditions::beginOfNextYear(start)));
    return item;
}

std::unique_ptr<INSidebarItem> INSidebarArchiveSection::makeMonthItem(int year, int month) const
{
    auto item = std::make_unique<INSidebarItem>(QString::fromLatin1(INWorkbench::kEntryControllerKey));
    item->setTitle(DateAdditions::monthName(month));
    item->setImage(QStringLiteral("archived-documents"));
    // Identifiers like "2024_3" stay distinct across years, while the represented object holds
    // only the month.
    item->setIdentifier(QStringLiteral("%1_%2").arg(year).arg(month));
    item->setRepresentedObject(qint64(month));
    const QDateTime start = DateAdditions::dateWithYearMonthDay(year, month, 1);
    item->setPredicate(periodPredicate(start, DateAdditions::beginOfNextMonth(start)));
    return item;
}

void INSidebarArchiveSection::reloadChildren()
{
    // A new reload supersedes any pending read, whose result will then be ignored.
    if (m_reading) {
        m_reading->owner = nullptr;
        m_reading.reset();
    }
    ManagedObjectContext *context = managedObjectContext();
    if (!context)
        return;
    // An opening window's months come from the store alone (its context holds nothing unsaved yet), read
    // where they hold no one up: the pages of a large store's date index take a while to come in.
    const auto unsavedDocument = [context] {
        for (const QList<ManagedObject *> &objects : { context->insertedObjects(), context->updatedObjects(), context->deletedObjects() }) {
            if (std::any_of(objects.cbegin(), objects.cend(), isDocument))
                return true;
        }
        return false;
    };
    // Only the first showing may read in the background. Unsaved documents exist only in this
    // context, so their presence forces a read here.
    if (!m_shownOnce && context->sharedCoordinator() && !unsavedDocument()) {
        readInBackground(*context);
        return;
    }
    showMonths(fetchMonths());
}

void INSidebarArchiveSection::readInBackground(ManagedObjectContext &context)
{
    if (!m_reader)
        m_reader = std::make_unique<BackgroundStoreReader>("ambrel.sidebar.months");
    auto reading = std::make_shared<Reading>();
    reading->owner = this;
    m_reading = reading;
    // The first callback runs on the reader's thread against its own context. The second records
    // the error, if any, and hops to the main queue. Capturing the shared Reading keeps it alive
    // after the section has gone.
    m_reader->read(
        context.sharedCoordinator(), [reading](ManagedObjectContext &store) { reading->months = monthsIn(store); },
        [reading](const Error &error) {
            reading->error = error;
            DispatchQueue::main()->async([reading] {
                if (reading->owner)
                    reading->owner->take(reading);
            });
        });
}

void INSidebarArchiveSection::finishReadingMonths()
{
    if (!m_reading)
        return;
    // Blocks until the read is done and shows its months now. The take queued by the completion
    // later finds m_reading cleared and returns.
    m_reader->waitForReads();
    const std::shared_ptr<Reading> reading = m_reading;
    take(reading);
}

void INSidebarArchiveSection::take(const std::shared_ptr<Reading> &reading)
{
    // A reading that is no longer the current one is dropped.
    if (reading != m_reading)
        return;
    m_reading.reset();
    reading->owner = nullptr;
    // On a reader error the months are read on the main context instead.
    if (!reading->error.isNull()) {
        // The store could not be opened for reading there: read here.
        ContextAdditions::logError(reading->error);
        showMonths(fetchMonths());
    } else {
        showMonths(reading->months);
    }
    // The listener learns of the months only after the items are in place.
    if (m_monthsShown)
        m_monthsShown();
}

void INSidebarArchiveSection::showMonths(const QList<std::pair<int, int>> &months)
{
    // Set on every showing, so later reloads read synchronously.
    m_shownOnce = true;
    std::map<int, QList<int>> monthsByYear;
    for (const auto &[year, month] : months)
        monthsByYear[year].append(month);

    QList<INSidebarItem *> years;
    std::vector<std::unique_ptr<INSidebarItem>> madeYears;
    // std::map gives the years in ascending order, and each year's months keep monthsIn's
    // ascending order.
    for (const auto &[year, months] : monthsByYear) {
        INSidebarItem *yearItem = nullptr;
        for (INSidebarItem *child : children()) {
            if (child->representedObject() == QVariant(qint64(year)))
                yearItem = child;
        }
        if (!yearItem) {
            madeYears.push_back(makeYearItem(year));
            yearItem = madeYears.back().get();
        }
        // The months follow the data: those without documents leave.
        QList<INSidebarItem *> order;
        std::vector<std::unique_ptr<INSidebarItem>> madeMonths;
        for (int month : months) {
            INSidebarItem *monthItem = nullptr;
            for (INSidebarItem *child : yearItem->children()) {
                if (child->representedObject() == QVariant(qint64(month)))
                    monthItem = child;
            }
            if (!monthItem) {
                madeMonths.push_back(makeMonthItem(year, month));
                monthItem = madeMonths.back().get();
            }
            order.append(monthItem);
        }
        // Only the months in the data stay under the year; new items pass in their ownership. The
        // years are replaced the same way below.
        yearItem->replaceChildren(order, std::move(madeMonths));
        years.append(yearItem);
    }
    replaceChildren(years, std::move(madeYears));
}

bool INSidebarArchiveSection::concernsChange(const ObjectsChange &change) const
{
    // Any document added or removed may change the months. An updated one matters only when
    // sentDate or entryDate changed, as they decide whether and where it is listed.
    for (const QList<ManagedObject *> *objects : { &change.inserted, &change.deleted }) {
        if (std::any_of(objects->cbegin(), objects->cend(), isDocument))
            return true;
    }
    for (ManagedObject *object : change.updated) {
        if (!isDocument(object))
            continue;
        const QStringList keys = change.changedKeys.value(object);
        if (keys.contains(kEntryDateKey) || keys.contains(kSentDateKey))
            return true;
    }
    return false;
}
