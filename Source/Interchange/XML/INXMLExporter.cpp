/*
 * Writes the whole database as one XML interchange document: shared records, clients, projects,
 * categories with their items, items without category, user-made entry types, then the entries.
 * Each written object draws an id from one running counter, kept in m_ids by object ID; later
 * elements refer to it through idOf, so a kind is written before those that refer to it. Entries
 * go a page at a time, rendered in the exporter's context or by private reader contexts into
 * XMLFragments appended in order. After each client, project, category, root item and page the
 * progress handler may stop the export.
 */
#include "Interchange/XML/INXMLExporter.h"

#include "Interchange/XML/XMLInterchangeFormat.h"
#include "Interchange/XML/XMLStreamWriter.h"

#include "Additions/ColorLabel.h"
#include "Model/Entities/MOAddress.h"
#include "Model/Entities/MOAttribute.h"
#include "Model/Entities/MOAttributeValue.h"
#include "Model/Entities/MOCategory.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientContact.h"
#include "Model/Entities/MOClientGroup.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOItemGroup.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOPayment.h"
#include "Model/Entities/MOPaymentType.h"
#include "Model/Entities/MOProject.h"
#include "Model/Entities/MOStock.h"
#include "Model/Entities/MOTaxGroup.h"
#include "Model/Entities/MOTaxRule.h"
#include "Model/Entities/MOUnit.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

#include <QSaveFile>
#include <QThread>

#include <algorithm>
#include <deque>
#include <future>
#include <vector>

namespace {

// Widens an optional int for the writer's integer fields; an empty value stays empty rather than
// becoming 0.
std::optional<qint64> optional(const std::optional<int> &value)
{
    return value ? std::optional<qint64>(*value) : std::nullopt;
}

// A missing unit gives a null QString instead of a call through a null pointer.
QString unitName(const MOUnit *unit)
{
    return unit ? unit->displayString() : QString();
}

// The element of a line type as the writer takes names; empty for a type that is not written. The
// types the application makes are looked up once, not turned into bytes for every line.
QByteArray lineElementName(const QString &type)
{
    // Built once, on the first call; a function-local static is initialised by only one thread
    // even when reader threads write lines at the same time, and it is only read afterwards.
    static const std::vector<std::pair<QString, QByteArray>> known = [] {
        std::vector<std::pair<QString, QByteArray>> names;
        for (const QString &lineType : {MOLineItem::kItem, MOLineItem::kTitle, MOLineItem::kSubtotal,
                                        MOLineItem::kNote, MOLineItem::kPagebreak, MOLineItem::kAdditionalCost})
            names.emplace_back(lineType, XMLInterchangeFormat::lineElementForType(lineType).toLatin1());
        return names;
    }();
    // A linear search over the six types the application makes; a hit returns the stored Latin-1
    // bytes without converting them again.
    for (const auto &[lineType, name] : known) {
        if (lineType == type)
            return name;
    }
    // Any other type is converted on every call; an empty result makes writeEntry skip the line.
    return XMLInterchangeFormat::lineElementForType(type).toLatin1();
}

} // namespace

// Only keeps a reference: the context must outlive the exporter, and every fetch outside the
// reader contexts goes through it.
INXMLExporter::INXMLExporter(ManagedObjectContext &context)
    : m_context(context)
{
}

bool INXMLExporter::exportAll(const QString &path, Error *error)
{
    // QSaveFile writes to a temporary file and replaces the destination only on commit, so a
    // failed or cancelled export leaves the destination as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return Error::set(error, Error::kAppDomain, Error::kAppCode,
                          QStringLiteral("The file “%1” could not be written: %2").arg(path, file.errorString()),
                          {{Error::kFilePathKey, path}});
    }
    Error failure;
    if (!exportAll(file, &failure)) {
        // Discards the temporary file; the destination is not touched.
        file.cancelWriting();
        // A cancel is passed on as it is, so the caller can still recognise kCancelledCode; any
        // other failure is wrapped with the path and kept as the underlying error.
        if (failure.domain() == Error::kAppDomain && failure.code() == kCancelledCode)
            return Error::set(error, failure);
        return Error::set(error, Error::kAppDomain, Error::kAppCode,
                          QStringLiteral("The database could not be exported to “%1”: %2")
                              .arg(path, failure.localizedDescription()),
                          {{Error::kFilePathKey, path}, {Error::kUnderlyingErrorKey, QVariant::fromValue(failure)}});
    }
    // Commit can still fail when writing or renaming the temporary file fails; then nothing has
    // been replaced.
    if (!file.commit()) {
        return Error::set(error, Error::kAppDomain, Error::kAppCode,
                          QStringLiteral("The file “%1” could not be written: %2").arg(path, file.errorString()),
                          {{Error::kFilePathKey, path}});
    }
    return true;
}

bool INXMLExporter::exportAll(QIODevice &device, Error *error)
{
    // Each export starts over: ids count from 0 again and no id or error of an earlier run is
    // kept.
    m_counter = 0;
    m_ids.clear();
    m_error = Error();
    XMLStreamWriter out(device);
    Error written;
    // The writer is finished even after a failure, so its own error is collected too; only the
    // first error is kept, so a failure met while writing wins over one from finishing.
    const bool complete = writeAll(out);
    if (!out.finish(&written) && m_error.isNull())
        m_error = written;
    // Every path that makes writeAll return false sets m_error first, so the error returned
    // explains the stop.
    if (!complete || !m_error.isNull())
        return Error::set(error, m_error);
    return true;
}

bool INXMLExporter::fetch(const char *entityName, QList<ManagedObject *> *objects, const QString &predicate)
{
    // An empty predicate fetches every object of the entity; a non-empty one is parsed as a
    // predicate string such as "category == nil".
    FetchRequest request{QString::fromLatin1(entityName)};
    if (!predicate.isEmpty())
        request.predicate = Predicate::parse(predicate);
    return fetch(m_context, request, objects);
}

// Replaces *objects with the result; on error it also records m_error naming the entity, with the
// store's error as underlying error, and returns false so the caller stops.
bool INXMLExporter::fetch(ManagedObjectContext &context, const FetchRequest &request, QList<ManagedObject *> *objects)
{
    Error error;
    *objects = context.executeFetchRequest(request, &error);
    if (!error.isNull()) {
        m_error = Error(Error::kAppDomain, Error::kAppCode,
                        QStringLiteral("The %1 records could not be read: %2")
                            .arg(request.entityName, error.localizedDescription()),
                        {{Error::kUnderlyingErrorKey, QVariant::fromValue(error)}});
        return false;
    }
    return true;
}

// Appends the ID of every entry to *entries, with the object itself only for unsaved ones; for
// saved ones no pointer is kept.
bool INXMLExporter::listEntries(ManagedObjectContext &context, int page, bool inChunks, EntryList *entries)
{
    FetchRequest request{QString::fromLatin1(MOEntry::kEntityName)};
    // The batch size is one page, so objects are filled a page at a time.
    request.fetchBatchSize = page;
    // A fault has room for all of its document's values: where objects may be released, the keys are
    // listed a chunk at a time so that memory does not grow with the number of documents.
    if (inChunks)
        request.fetchLimit = page * kPagesPerKeyFetch;
    // With chunks of limit L, 2L+5 documents take three fetches (L, L and 5); a chunk shorter than
    // L ends the loop, so a count that is an exact multiple of L costs one more, empty, fetch.
    for (;;) {
        QList<ManagedObject *> objects;
        if (!fetch(context, request, &objects))
            return false;
        // Stored documents are kept by ID (a released one is read again when its page comes), new ones
        // by object: a context never releases those.
        for (ManagedObject *object : std::as_const(objects)) {
            const ManagedObjectID id = object->objectID();
            // A temporary ID marks an object not yet saved; entries are appended, so whatever the
            // list held before stays in front.
            entries->emplace_back(id, id.isTemporaryID() ? object : nullptr);
        }
        // Without chunks the single fetch has listed everything.
        if (!inChunks || objects.size() < request.fetchLimit)
            return true;
        // The next chunk starts where this one ended; the pointers are dropped before releasing so
        // the chunk's objects can go.
        request.fetchOffset += int(objects.size());
        objects.clear();
        context.releaseUnusedObjects();
    }
}

QString INXMLExporter::drawId(const ManagedObject &object)
{
    // The id is the entity name followed by the counter: with the counter at 7, an object of an
    // entity named Currency gets "Currency7". One counter serves every kind, so no two ids share a
    // number.
    QString id = object.entity().name() + QString::number(m_counter++);
    // Recorded by object ID, so references written later, and entries written on reader threads,
    // find it.
    m_ids.insert(object.objectID(), id);
    return id;
}

QString INXMLExporter::idOf(const ManagedObject *object) const
{
    // Null gives an empty string; otherwise the id the object drew, looked up by its object ID.
    return object ? m_ids.value(object->objectID()) : QString();
}

bool INXMLExporter::hasId(const ManagedObject *object) const
{
    // Tells whether a reference can point to an element of this file: false for null and for
    // objects that drew no id.
    return object && m_ids.contains(object->objectID());
}

bool INXMLExporter::writeAll(XMLStreamWriter &out)
{
    // What follows is written in order of dependence: groups and tax rules before what refers to
    // them, clients before projects and stock suppliers, everything before the entries.
    out.startElement(XMLInterchangeFormat::kRoot);
    out.attribute("xmlns", QString::fromLatin1(XMLInterchangeFormat::kNamespace));
    // Kinds without children or progress reports share one loop, each with its writer as a member
    // function pointer; none of them uses a predicate.
    const struct Group {
        const char *entity;
        void (INXMLExporter::*write)(XMLStreamWriter &, ManagedObject &);
        const char *predicate;
    } groups[] = {
        {MOCurrency::kEntityName, &INXMLExporter::writeCurrency, nullptr},
        {MOClientGroup::kEntityName, &INXMLExporter::writeClientGroup, nullptr},
        {MOTaxGroup::kEntityName, &INXMLExporter::writeTaxGroup, nullptr},
        {MOTaxRule::kEntityName, &INXMLExporter::writeTaxRule, nullptr},
        {MOItemGroup::kEntityName, &INXMLExporter::writeItemGroup, nullptr},
    };
    // Reused for each kind; every fetch replaces its contents.
    QList<ManagedObject *> objects;
    for (const Group &group : groups) {
        if (!fetch(group.entity, &objects))
            return false;
        for (ManagedObject *object : std::as_const(objects))
            (this->*group.write)(out, *object);
    }
    if (!fetch(MOClient::kEntityName, &objects))
        return false;
    for (ManagedObject *object : std::as_const(objects)) {
        writeClient(out, static_cast<MOClient &>(*object));
        // Reports 0 of 0 while the documents are not yet counted; a refusal stops here with
        // m_error set to the cancel.
        if (!reportProgress(0, 0))
            return false;
    }
    if (!fetch(MOProject::kEntityName, &objects))
        return false;
    for (ManagedObject *object : std::as_const(objects)) {
        writeProject(out, *object);
        if (!reportProgress(0, 0))
            return false;
    }
    if (!fetch(MOCategory::kEntityName, &objects))
        return false;
    for (ManagedObject *object : std::as_const(objects)) {
        writeCategory(out, *object);
        if (!reportProgress(0, 0))
            return false;
    }
    // Items without a category stand at the root, so that every item of the database is in the file.
    if (!fetch(MOItem::kEntityName, &objects, QStringLiteral("category == nil")))
        return false;
    for (ManagedObject *object : std::as_const(objects)) {
        writeItem(out, static_cast<MOItem &>(*object));
        if (!reportProgress(0, 0))
            return false;
    }
    // Built-in types are not written; entries name them by their type name instead.
    if (!fetch(MOEntryType::kEntityName, &objects, QStringLiteral("isBuiltIn == NO")))
        return false;
    for (ManagedObject *object : std::as_const(objects))
        writeEntryType(out, *object);
    // The last pointers are dropped so that writing the entries may release what they point to.
    objects.clear();
    if (!writeEntries(out))
        return false;
    out.endElement();
    return true;
}

// Chooses where the entries are read; both ways write the same elements in the same order.
bool INXMLExporter::writeEntries(XMLStreamWriter &out)
{
    // A page is the release interval when one is set, otherwise kDocumentsPerPage documents.
    const int page = m_releaseEvery > 0 ? m_releaseEvery : kDocumentsPerPage;
    // Unsaved changes are in this context only, and other contexts read the store.
    if (m_context.hasChanges() || !m_context.sharedCoordinator())
        return writeEntriesHere(out, page);
    // Here the context holds nothing unsaved, so contexts of their own on the same coordinator
    // read exactly what it would.
    return writeEntriesInReaders(out, page);
}

// Takes the list by value so that clearing it drops the page's last pointers before the context
// releases them. It runs on the thread of the given context and reads m_ids without changing it,
// which is why all entry ids are drawn before any page.
void INXMLExporter::writePage(ManagedObjectContext &context, QList<ManagedObject *> entries, XMLFragment &out,
                              bool release) const
{
    // Loads the page's objects in one go instead of one document at a time.
    context.loadFaults(entries);
    // Every to-many the entries write, so that none is read one document at a time.
    context.prefetch(entries, {QStringLiteral("lineItems.attributeValues"), QStringLiteral("attributeValues"),
                               QStringLiteral("payments"), QStringLiteral("sourceLinks")});
    // Every object in the list comes from an entry fetch, which the cast relies on.
    for (ManagedObject *object : std::as_const(entries))
        writeEntry(out, static_cast<MOEntry &>(*object));
    if (release) {
        entries.clear();
        context.releaseUnusedObjects();
    }
}

// Writes the pages in this context on the calling thread, reporting after each.
bool INXMLExporter::writeEntriesHere(XMLStreamWriter &out, int page)
{
    // Only the keys: each page reads its documents when it comes. Unsaved changes would make every chunk
    // read all the documents before it, so then they are listed at once.
    EntryList entries;
    // Chunks only when objects are released; with unsaved changes all keys are listed in one
    // fetch.
    if (!listEntries(m_context, page, m_releaseEvery > 0 && !m_context.hasChanges(), &entries))
        return false;
    if (!drawEntryIds(entries))
        return false;
    const auto total = qint64(entries.size());
    // With 250 documents and pages of 100, the pages start at 0, 100 and 200, hold 100, 100 and 50
    // documents and report 100, 200 and 250 written.
    for (std::size_t first = 0; first < entries.size(); first += std::size_t(page)) {
        QList<ManagedObject *> batch;
        for (std::size_t i = first; i < std::min(entries.size(), first + std::size_t(page)); ++i) {
            const auto &[id, unsaved] = entries[i];
            // An unsaved entry is used through its pointer; a saved one is looked up by ID, which
            // reads it again if an earlier page released it.
            batch.append(unsaved ? unsaved : m_context.objectWithID(id));
        }
        const auto written = qint64(first) + batch.size();
        // Moved into writePage's own list, whose clearing then drops the page's pointers.
        writePage(m_context, std::move(batch), out, m_releaseEvery > 0);
        if (!reportProgress(written, total))
            return false;
    }
    return true;
}

namespace {

// Private contexts on the exporter's store, one per reading thread. Each is used only through its own
// serial queue (perform), so its objects stay on that thread; what leaves it are recorded calls (bytes
// and dates, nothing of its objects). They are drained before they go.
class PageReaders
{
public:
    // Each reader gets its own private-queue context on the exporter's coordinator; nothing else
    // is shared between them.
    PageReaders(const std::shared_ptr<PersistentStoreCoordinator> &coordinator, int count)
    {
        for (int i = 0; i < count; ++i) {
            auto context = std::make_unique<ManagedObjectContext>(ManagedObjectContext::ConcurrencyType::PrivateQueue);
            context->setPersistentStoreCoordinator(coordinator);
            m_contexts.push_back(std::move(context));
        }
    }
    // A queue runs its blocks in order, so an empty block waited for on each reader returns only
    // after every page queued there has been written; the contexts outlive every block that uses
    // them.
    ~PageReaders()
    {
        for (const auto &context : m_contexts)
            context->performAndWait([] { });
    }
    PageReaders(const PageReaders &) = delete;
    PageReaders &operator=(const PageReaders &) = delete;

    std::size_t count() const { return m_contexts.size(); }
    // No bounds check: the index must be below count().
    ManagedObjectContext &operator[](std::size_t index) const { return *m_contexts[index]; }

private:
    std::vector<std::unique_ptr<ManagedObjectContext>> m_contexts;
};

} // namespace

// Lists and numbers the entries on the first reader, then keeps a window of pages queued on the
// readers while the calling thread appends finished pages in order.
bool INXMLExporter::writeEntriesInReaders(XMLStreamWriter &out, int page)
{
    // The documents are read elsewhere: what this context read for the file's other parts can go.
    if (m_releaseEvery > 0)
        m_context.releaseUnusedObjects();
    // Half the ideal thread count, at least 1 and at most kReadingThreads: 8 gives 4 before the
    // cap, 1 gives 0 and so 1.
    PageReaders readers(m_context.sharedCoordinator(),
                        std::clamp(QThread::idealThreadCount() / 2, 1, kReadingThreads));
    // The readers' contexts are the exporter's own: their keys are always listed in chunks.
    EntryList entries;
    bool listed = false;
    // Listing goes through the reader's own queue, as its private context requires; performAndWait
    // keeps entries and listed valid, and any fetch error is in m_error before it returns.
    readers[0].performAndWait([&] { listed = listEntries(readers[0], page, true, &entries); });
    if (!listed)
        return false;
    if (!drawEntryIds(entries))
        return false;
    const auto total = qint64(entries.size());

    // Page n is read by reader n % count; each reader reads its pages in order on its queue. The writer
    // takes them in order, so at most kPagesAheadPerThread pages a reader are held at once.
    using Fragment = std::unique_ptr<XMLFragment>;
    // Declared after the readers and so destroyed before them: a block still running keeps its
    // promise, and setting it with no future left still succeeds.
    std::deque<std::future<Fragment>> reading;
    std::size_t next = 0;
    // Queues page next: copies its IDs, pushes the future before the block can run, and advances
    // next; the block captures its own IDs and promise, not the entry list.
    const auto readNext = [&] {
        const std::size_t first = next * std::size_t(page);
        std::vector<ManagedObjectID> ids;
        for (std::size_t i = first; i < std::min(entries.size(), first + std::size_t(page)); ++i)
            ids.push_back(entries[i].first);
        // Pages go round the readers: with 3 readers, pages 0, 3 and 6 share one queue.
        ManagedObjectContext &reader = readers[next % readers.count()];
        auto promise = std::make_shared<std::promise<Fragment>>();
        reading.push_back(promise->get_future());
        // On the reader's thread the page is read, rendered into a fragment of its own and
        // released, then handed over through the promise.
        reader.perform([this, &reader, promise, ids = std::move(ids)] {
            QList<ManagedObject *> batch;
            batch.reserve(qsizetype(ids.size()));
            for (const ManagedObjectID &id : ids)
                batch.append(reader.objectWithID(id));
            auto fragment = std::make_unique<XMLFragment>();
            writePage(reader, std::move(batch), *fragment, true);
            promise->set_value(std::move(fragment));
        });
        ++next;
    };
    // With 2 readers, 2 × kPagesAheadPerThread pages are queued before the first is written, fewer
    // when there are fewer pages.
    const std::size_t ahead = readers.count() * std::size_t(kPagesAheadPerThread);
    while (next * std::size_t(page) < entries.size() && reading.size() < ahead)
        readNext();
    std::size_t written = 0;
    while (!reading.empty()) {
        // Blocks until the oldest page is done, even when later pages finished first.
        Fragment fragment = reading.front().get();
        reading.pop_front();
        out.write(*fragment);
        // Every page is full but the last: 250 documents in pages of 100 report 100, 200 and then
        // 250.
        written = std::min(entries.size(), written + std::size_t(page));
        // Stopped, the pages still being read are waited for as the readers go.
        if (!reportProgress(qint64(written), total))
            return false;
        // One page queued for each page taken keeps the window the same size until the pages run
        // out.
        if (next * std::size_t(page) < entries.size())
            readNext();
    }
    // Without entries no page is queued and the loop ends at once.
    return true;
}

// Numbers the entries from their IDs alone with the "Entry" prefix, in list order; unlike drawId
// it needs no object.
bool INXMLExporter::drawEntryIds(const EntryList &entries)
{
    // Entries draw one id each, in order, so the ids of documents referred to before they are written
    // (the documents an entry was made from) are known before any page is read.
    for (const auto &entry : entries)
        m_ids.insert(entry.first, QStringLiteral("Entry") + QString::number(m_counter++));
    // The first report with a count: all documents, none written yet. A refusal already stops the
    // export here.
    return reportProgress(0, qint64(entries.size()));
}

// Without a handler the export always goes on. A refusal records kCancelledCode in m_error, which
// exportAll(path) passes on unwrapped; it is called only on the thread that writes the file, never
// inside a reader's block.
bool INXMLExporter::reportProgress(qint64 written, qint64 total)
{
    if (!m_progress || m_progress(written, total))
        return true;
    m_error = Error(Error::kAppDomain, kCancelledCode, QStringLiteral("The export was cancelled."));
    return false;
}

// Currencies draw the first ids of the file, before anything that names a currency.
void INXMLExporter::writeCurrency(XMLStreamWriter &out, ManagedObject &object)
{
    const auto &currency = static_cast<const MOCurrency &>(object);
    out.startElement("currency");
    out.attribute("id", drawId(object));
    out.string("code", currency.code());
    out.string("locale", currency.locale());
    out.decimal("rounding", currency.rounding());
    out.decimal("exchange", currency.exchange());
    out.endElement();
}

void INXMLExporter::writeClientGroup(XMLStreamWriter &out, ManagedObject &object)
{
    out.startElement("clientGroup");
    out.attribute("id", drawId(object));
    out.string("name", static_cast<const MOClientGroup &>(object).name());
    out.endElement();
}

void INXMLExporter::writeTaxGroup(XMLStreamWriter &out, ManagedObject &object)
{
    const auto &group = static_cast<const MOTaxGroup &>(object);
    out.startElement("taxGroup");
    out.attribute("id", drawId(object));
    out.string("name", group.name());
    out.string("shortName", group.shortName());
    out.endElement();
}

// References the client group and tax group written before it; with none set, idOf gives an empty
// id.
void INXMLExporter::writeTaxRule(XMLStreamWriter &out, ManagedObject &object)
{
    const auto &rule = static_cast<const MOTaxRule &>(object);
    out.startElement("taxRule");
    out.attribute("id", drawId(object));
    out.string("tax1Name", rule.tax1Name());
    out.string("tax2Name", rule.tax2Name());
    out.string("tax3Name", rule.tax3Name());
    out.decimal("tax1Rate", rule.tax1Rate());
    out.decimal("tax2Rate", rule.tax2Rate());
    out.decimal("tax3Rate", rule.tax3Rate());
    out.string("tax1Mode", XMLInterchangeFormat::taxModeText(rule.tax1Mode()));
    out.string("tax2Mode", XMLInterchangeFormat::taxModeText(rule.tax2Mode()));
    out.string("tax3Mode", XMLInterchangeFormat::taxModeText(rule.tax3Mode()));
    out.reference("clientGroup", idOf(rule.clientGroup()));
    out.reference("taxGroup", idOf(rule.taxGroup()));
    out.endElement();
}

// Its tax group was written before, so idOf finds its id.
void INXMLExporter::writeItemGroup(XMLStreamWriter &out, ManagedObject &object)
{
    const auto &group = static_cast<const MOItemGroup &>(object);
    out.startElement("itemGroup");
    out.attribute("id", drawId(object));
    out.string("name", group.name());
    out.reference("taxGroup", idOf(group.taxGroup()));
    out.endElement();
}

void INXMLExporter::writeClient(XMLStreamWriter &out, MOClient &client)
{
    const QList<MOClientContact *> contacts = client.contacts();
    const QList<MOAddress *> addresses = client.addresses();
    // The contacts and addresses draw their ids before their client.
    const qint64 first = m_counter;
    // Reserves the numbers: with the counter at 10, two contacts and one address, the contacts get
    // 10 and 11, the address 12 and the client 13, leaving the counter at 14.
    m_counter += contacts.size() + addresses.size();
    const QString id = drawId(client);
    qint64 next = first;

    out.startElement("client");
    out.boolAttribute("isCompany", client.isCompany());
    out.boolAttribute("isSupplier", client.isSupplier());
    // Readers take a client for the opposite of a supplier unless told otherwise.
    if (client.isClient() == client.isSupplier())
        out.attribute("isClient", client.isClient() ? QStringLiteral("true") : QStringLiteral("false"));
    out.attribute("id", id);
    out.string("nr", client.nr());
    out.string("company", client.company());
    out.string("website", client.website());
    out.string("taxId", client.taxId());
    out.string("notes", client.comments());
    out.integer("dueDays", optional(client.dueDays()));
    out.string("addressBookId", client.ABUniqueID());
    out.integer("counterValue", optional(client.counterValue()));
    // Written only when a form of address is set; isActive tells whether it is used.
    if (!client.formOfAddress().isNull()) {
        out.startElement("formOfAddress");
        out.boolAttribute("isActive", client.useFormOfAddress());
        out.text(client.formOfAddress());
        out.endElement();
    }
    // Strategy 0 writes nothing, 1 writes true and any other value false.
    if (client.taxCalculationStrategy() != 0)
        out.string("usesGrossPrices", client.taxCalculationStrategy() == 1 ? QStringLiteral("true")
                                                                           : QStringLiteral("false"));
    const QString bank[] = {client.bankAccountNr(), client.bankAccountOwner(), client.bankCode(),
                            client.bankName(),      client.bankSwiftBic(),     client.bankSepa()};
    // The bank account element appears only when at least one of its six fields is non-null; then
    // all six are handed to the writer.
    if (std::any_of(std::begin(bank), std::end(bank), [](const QString &value) { return !value.isNull(); })) {
        out.startElement("bankAccount");
        out.string("accountNumber", bank[0]);
        out.string("accountOwner", bank[1]);
        out.string("bankCode", bank[2]);
        out.string("bankName", bank[3]);
        out.string("swiftCode", bank[4]);
        out.string("sepa", bank[5]);
        out.endElement();
    }
    out.reference("clientGroup", idOf(client.clientGroup()));
    const MOClientContact *defaultContact = client.defaultContact();
    // The default contact is found by pointer; each contact's id is recorded as it is written,
    // from the numbers reserved above.
    for (MOClientContact *contact : contacts) {
        out.startElement("contact");
        out.boolAttribute("isDefault", contact == defaultContact);
        const QString contactId = QStringLiteral("ClientContact") + QString::number(next++);
        m_ids.insert(contact->objectID(), contactId);
        out.attribute("id", contactId);
        out.string("firstName", contact->firstName());
        out.string("lastName", contact->lastName());
        out.string("title", contact->title());
        out.string("salutation", XMLInterchangeFormat::salutationText(contact->salutation()));
        out.string("department", contact->department());
        out.string("email", contact->email());
        out.string("fax", contact->fax());
        out.string("mobile", contact->mobile());
        out.string("phone", contact->phone());
        out.endElement();
    }
    const MOAddress *defaultAddress = client.defaultAddress();
    for (MOAddress *address : addresses) {
        out.startElement("address");
        out.boolAttribute("isDefault", address == defaultAddress);
        const QString addressId = QStringLiteral("Address") + QString::number(next++);
        m_ids.insert(address->objectID(), addressId);
        out.attribute("id", addressId);
        out.string("label", address->label());
        out.string("recipient", address->recipient());
        out.string("street", address->streetNr());
        out.string("zip", address->zip());
        out.string("city", address->city());
        out.string("state", address->state());
        out.string("country", address->country());
        out.string("addressBookId", address->ABIdentifier());
        out.endElement();
    }
    // Only payments without an entry are written under the client, with their currency; payments
    // of an entry go with that entry.
    for (const MOPayment *payment : client.payments()) {
        if (!payment->entry())
            writePayment(out, *payment, true);
    }
    writeAttributes(out, client);
    out.endElement();
}

// The payment type is written by name, not by reference; the currency code only when asked for and
// set.
void INXMLExporter::writePayment(XMLFragment &out, const MOPayment &payment, bool withCurrency) const
{
    out.startElement("payment");
    if (const MOPaymentType *type = payment.paymentType())
        out.string("paymentType", type->name());
    out.date("paymentDate", payment.paymentDate());
    out.string("slip", payment.slip());
    out.decimal("amount", payment.amount());
    out.boolean("isOutgoing", payment.isOutgoing());
    if (withCurrency && payment.currency())
        out.string("currencyCode", payment.currency()->code());
    out.endElement();
}

void INXMLExporter::writeProject(XMLStreamWriter &out, ManagedObject &object)
{
    auto &project = static_cast<MOProject &>(object);
    out.startElement("project");
    // An inactive project is written as archived.
    out.boolAttribute("isArchived", !project.isActive());
    out.attribute("id", drawId(project));
    out.string("nr", project.nr());
    out.string("name", project.name());
    out.integer("counterValue", optional(project.counterValue()));
    // Clients are written before projects, so the reference finds its id.
    out.reference("client", idOf(project.client()));
    out.string("website", project.website());
    out.string("projectFolder", project.relatedFolder());
    out.string("notes", project.comments());
    writeAttributes(out, project);
    out.endElement();
}

// Categories draw no id; each is written as a catalog holding its items, which draw theirs as they
// are written.
void INXMLExporter::writeCategory(XMLStreamWriter &out, ManagedObject &object)
{
    const auto &category = static_cast<const MOCategory &>(object);
    out.startElement("catalog");
    out.string("title", category.title());
    for (MOItem *item : category.items())
        writeItem(out, *item);
    out.endElement();
}

void INXMLExporter::writeItem(XMLStreamWriter &out, MOItem &item)
{
    out.startElement("item");
    out.attribute("id", drawId(item));
    out.string("nr", item.nr());
    out.string("title", item.title());
    out.string("description", item.desc());
    out.string("notes", item.comments());
    out.decimal("price", item.price());
    out.decimal("costPrice", item.costPrice());
    out.integer("counterValue", optional(item.counterValue()));
    out.string("unit", unitName(item.unit()));
    // The label colour is written as its name, found from its index.
    out.string("color", ColorLabel::nameForIndex(item.labelColorIndex()));
    if (item.currency())
        out.string("currencyCode", item.currency()->code());
    for (const MOStock *stock : item.stocks()) {
        out.startElement("stock");
        out.date("date", stock->date());
        out.decimal("quantity", stock->quantity());
        // The supplier is referenced by the id it drew earlier; clients are written before any
        // item.
        out.reference("supplier", idOf(stock->supplier()));
        out.endElement();
    }
    out.reference("itemGroup", idOf(item.itemGroup()));
    writeAttributes(out, item);
    out.endElement();
}

void INXMLExporter::writeEntryType(XMLStreamWriter &out, ManagedObject &object)
{
    const auto &type = static_cast<const MOEntryType &>(object);
    out.startElement("entryType");
    // isAttachment follows isAttachable; only types that are not built in get here.
    out.boolAttribute("isAttachment", type.isAttachable());
    out.attribute("id", drawId(object));
    out.string("label", type.label());
    out.string("numberFormat", type.numberFormat());
    out.integer("counter", type.counter());
    out.integer("dueDays", optional(type.dueDays()));
    out.boolean("usesCostPrices", type.usesCostPrices());
    out.string("subject", type.subject());
    out.string("header", type.header());
    out.string("footer", type.footer());
    out.string("emailSubject", type.emailSubject());
    out.string("emailBody", type.emailBody());
    out.string("stockControl", XMLInterchangeFormat::stockModifierText(type.stockModifier()));
    out.string("balanceType", XMLInterchangeFormat::balanceTypeText(type.balanceType()));
    out.endElement();
}

// Runs on the exporter's thread or a reader's; of the exporter's state it only reads m_ids.
void INXMLExporter::writeEntry(XMLFragment &out, MOEntry &entry) const
{
    const MOEntryType *type = entry.entryType();
    out.startElement("entry");
    // A user-made type written above is referenced by id, a built-in one named by its type name,
    // and any other by its label.
    if (type) {
        if (hasId(type))
            out.attribute("typeRef", idOf(type));
        else if (type->isBuiltIn())
            out.attribute("type", type->typeName());
        else
            out.attribute("typeLabel", type->label());
    }
    // The id was drawn with all entries' before the first was written.
    out.attribute("id", idOf(&entry));
    out.string("nr", entry.nr());
    out.date("entryDate", entry.entryDate());
    out.date("actionFromDate", entry.actionDateFrom());
    out.date("actionToDate", entry.actionDateTo());
    out.date("sentDate", entry.sentDate());
    out.date("dueDate", entry.dueDate());
    out.date("emailDate", entry.emailedAt());
    out.date("printDate", entry.printedAt());
    out.integer("counterValue", optional(entry.counterValue()));
    out.integer("ccounterValue", optional(entry.ccounterValue()));
    out.integer("pcounterValue", optional(entry.pcounterValue()));
    out.reference("client", idOf(entry.client()));
    out.reference("contact", idOf(entry.contact()));
    out.reference("address", idOf(entry.address()));
    out.reference("project", idOf(entry.project()));
    out.reference("clientGroup", idOf(entry.clientGroup()));
    out.string("subject", entry.subject());
    out.string("header", entry.header());
    out.string("footer", entry.footer());
    out.string("notes", entry.comments());
    if (entry.currency())
        out.string("currencyCode", entry.currency()->code());
    out.decimal("currencyRate", entry.currencyRate());
    out.date("currencyFetchDate", entry.currencyFetchedAt());
    out.decimal("discount", entry.discountRate());
    out.boolean("usesGrossPrices", entry.calculatesWithTax());
    const QString mode = XMLInterchangeFormat::recurringModeText(entry.recurringMode());
    // A recurring element needs both a mode and a period; the period becomes the element's text.
    if (!entry.recurringMode().isEmpty() && entry.recurringPeriod()) {
        out.startElement("recurring");
        out.attribute("mode", mode.isEmpty() ? QString() : mode);
        out.text(QString::number(*entry.recurringPeriod()));
        out.endElement();
    }
    // Status 0 writes nothing, 1 writes accepted true and any other value false.
    if (entry.status() != 0)
        out.string("accepted", entry.status() == 1 ? QStringLiteral("true") : QStringLiteral("false"));
    if (entry.requiredPayment()) {
        out.startElement("requiredPayment");
        // The attribute is the inverse of requiredPaymentIncAC.
        out.boolAttribute("excludeAdditionalCosts", !entry.requiredPaymentIncAC());
        out.text(entry.requiredPayment()->toString());
        out.endElement();
    }
    // Entries of an attachable type write no lines.
    if (!(type && type->isAttachable())) {
        const QList<MOLineItem *> lines = MOLineItem::sortedByOrder(entry.lineItems());
        // The lines element is opened at the first line that has an element, so an entry whose
        // lines are all skipped writes none.
        bool open = false;
        for (const MOLineItem *line : lines) {
            const QString type = line->type();
            const QByteArray element = lineElementName(type);
            if (element.isEmpty())
                continue;
            if (!open) {
                out.startElement("lines");
                open = true;
            }
            writeLineItem(out, *line, type, element.constData());
        }
        if (open)
            out.endElement();
    }
    for (const MOPayment *payment : entry.payments())
        writePayment(out, *payment, false);
    // Each source entry is referenced once, and only when it drew an id.
    QSet<const MOEntry *> linked;
    for (const MOEntry *source : entry.sourceEntries()) {
        if (hasId(source) && !linked.contains(source)) {
            linked.insert(source);
            out.reference("referencedEntry", idOf(source));
        }
    }
    writeAttributes(out, entry);
    out.endElement();
}

// Titles and subtotals carry their title as text, notes their description; items and additional
// costs get fields and attributes; a page break writes an empty element.
void INXMLExporter::writeLineItem(XMLFragment &out, const MOLineItem &line, const QString &type,
                                  const char *element) const
{
    // The element name comes from lineElementName and is never empty here, since writeEntry skips
    // such lines.
    out.startElement(element);
    if (type == MOLineItem::kTitle || type == MOLineItem::kSubtotal) {
        out.text(line.title());
    } else if (type == MOLineItem::kNote) {
        out.text(line.desc());
    } else if (type == MOLineItem::kItem) {
        out.string("nr", line.itemNr());
        out.string("title", line.title());
        out.decimal("quantity1", line.quantity1());
        out.string("unit1", unitName(line.unit1()));
        // The second quantity and units two and three are written only when the line uses them.
        if (line.usesSecondQuantity()) {
            out.boolean("usesSecondQuantity", true);
            out.decimal("quantity2", line.quantity2());
            out.string("unit2", unitName(line.unit2()));
            out.string("unit3", unitName(line.unit3()));
        }
        out.decimal("price", line.price());
        out.decimal("costPrice", line.costPrice());
        out.decimal("rebate", line.discountRate());
        out.string("description", line.desc());
        out.date("date", line.actionDate());
        // The item and item group were written before the entries, so both references find their
        // ids.
        out.reference("item", idOf(line.item()));
        out.reference("itemGroup", idOf(line.itemGroup()));
        writeAttributes(out, line);
    } else if (type == MOLineItem::kAdditionalCost) {
        out.string("title", line.title());
        out.decimal("price", line.price());
        out.reference("itemGroup", idOf(line.itemGroup()));
        writeAttributes(out, line);
    }
    out.endElement();
}

// Values without an attribute, or whose attribute has a null name, are skipped; each other is
// written as its name and text.
void INXMLExporter::writeAttributes(XMLFragment &out, const MOAttributedEntity &object) const
{
    for (const MOAttributeValue *value : object.attributeValues()) {
        const MOAttribute *field = value->attribute();
        if (!field || field->name().isNull())
            continue;
        out.startElement("attribute");
        out.attribute("name", field->name());
        out.text(value->value());
        out.endElement();
    }
}
