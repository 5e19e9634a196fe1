// Writes the whole content of one database as the XML interchange file (XMLInterchangeFormat.h):
// currencies, groups, tax rules, clients, projects, the catalogue, the user's document types and the
// documents, with their parts and custom fields. The document is streamed to the file as it is made,
// never held whole. The documents are read a page at a time, each page's lines and payments in a few
// queries; when the context holds no unsaved changes, a few threads read the pages from the store, each
// in a context of its own, beside the writer. Reads its context and changes nothing (unless its owner
// lets it release objects between pages); on the context's thread only (its queue, for a private one).
#pragma once

#include "Platform/Core/Error.h"
#include "Platform/ObjectStore/ManagedObjectID.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

class ManagedObject;
class ManagedObjectContext;
class MOAttributedEntity;
class MOClient;
class MOEntry;
class MOItem;
class MOLineItem;
class MOPayment;
class QIODevice;
class XMLFragment;
class XMLStreamWriter;
struct FetchRequest;

class INXMLExporter
{
public:
    explicit INXMLExporter(ManagedObjectContext &context);
    INXMLExporter(const INXMLExporter &) = delete;
    INXMLExporter &operator=(const INXMLExporter &) = delete;

    // Writes the file atomically: the destination is replaced only by a complete file that parsed again.
    // False and *error when the store cannot be read or the file cannot be written.
    [[nodiscard]] bool exportAll(const QString &path, Error *error = nullptr);
    // The same into a device, which is left with what was written should it fail.
    [[nodiscard]] bool exportAll(QIODevice &device, Error *error = nullptr);

    // Documents read at a time.
    static constexpr int kDocumentsPerPage = 500;
    // Lets the exporter read the documents `documents` at a time and, after each page, let go of the
    // objects the context no longer needs (ManagedObjectContext::releaseUnusedObjects), so memory stays
    // bounded however many documents there are. Only the context's owner may allow it: pointers into the
    // context that its code keeps without a ManagedObjectHold dangle afterwards. 0 (the default): nothing
    // is released.
    void setReleasesObjectsEvery(int documents) { m_releaseEvery = documents; }

    // The error code of an export its progress handler stopped.
    static constexpr int kCancelledCode = 3072;
    // Told after each client, project, catalogue and item written (0 of 0: the documents are not
    // counted yet), then before the first document and after each page of them: the documents written
    // and their number. On the exporter's thread. Answering false stops the export (kCancelledCode);
    // the destination stays as it was.
    using ProgressHandler = std::function<bool(qint64 written, qint64 total)>;
    void setProgressHandler(ProgressHandler handler) { m_progress = std::move(handler); }

private:
    // Where objects may be released, the document keys are listed this many pages at a time.
    static constexpr int kPagesPerKeyFetch = 3;
    // Threads reading pages of documents beside the writer, and pages read ahead by each at most.
    static constexpr int kReadingThreads = 3;
    static constexpr int kPagesAheadPerThread = 2;

    // The IDs of every document and the unsaved ones with their object.
    using EntryList = std::vector<std::pair<ManagedObjectID, ManagedObject *>>;

    bool fetch(const char *entityName, QList<ManagedObject *> *objects, const QString &predicate = {});
    bool fetch(ManagedObjectContext &context, const FetchRequest &request, QList<ManagedObject *> *objects);
    // Every document of the context, in the order of the file; a chunk of keys at a time, letting go of
    // the objects read in between, where `inChunks`.
    bool listEntries(ManagedObjectContext &context, int page, bool inChunks, EntryList *entries);
    // The next id of the file for an object of the entity ("Client8"), recorded for references to it.
    QString drawId(const ManagedObject &object);
    QString idOf(const ManagedObject *object) const;
    bool hasId(const ManagedObject *object) const;
    bool writeEntries(XMLStreamWriter &out);
    // Every page read and written here, in the exporter's context.
    bool writeEntriesHere(XMLStreamWriter &out, int page);
    // Pages read on threads of their own, each into a fragment, written in order.
    bool writeEntriesInReaders(XMLStreamWriter &out, int page);
    // One page of documents of `context` into `out`; then, where `release`, lets go of what was read.
    void writePage(ManagedObjectContext &context, QList<ManagedObject *> entries, XMLFragment &out, bool release) const;
    // Gives every listed document its id of the file, then reports the start of the documents; false when
    // the progress handler stops the export.
    bool drawEntryIds(const EntryList &entries);
    // False, with the cancelled error kept, when the progress handler stops the export.
    bool reportProgress(qint64 written, qint64 total);

    bool writeAll(XMLStreamWriter &out);
    void writeCurrency(XMLStreamWriter &out, ManagedObject &object);
    void writeClientGroup(XMLStreamWriter &out, ManagedObject &object);
    void writeTaxGroup(XMLStreamWriter &out, ManagedObject &object);
    void writeTaxRule(XMLStreamWriter &out, ManagedObject &object);
    void writeItemGroup(XMLStreamWriter &out, ManagedObject &object);
    void writeClient(XMLStreamWriter &out, MOClient &client);
    void writePayment(XMLFragment &out, const MOPayment &payment, bool withCurrency) const;
    void writeProject(XMLStreamWriter &out, ManagedObject &object);
    void writeCategory(XMLStreamWriter &out, ManagedObject &object);
    void writeItem(XMLStreamWriter &out, MOItem &item);
    void writeEntryType(XMLStreamWriter &out, ManagedObject &object);
    // Documents are written on the reading threads: these read nothing of the exporter but the ids.
    void writeEntry(XMLFragment &out, MOEntry &entry) const;
    // `type` is the line's, `element` the name written for it.
    void writeLineItem(XMLFragment &out, const MOLineItem &line, const QString &type, const char *element) const;
    void writeAttributes(XMLFragment &out, const MOAttributedEntity &object) const;

    ManagedObjectContext &m_context;
    qint64 m_counter = 0;
    int m_releaseEvery = 0;
    ProgressHandler m_progress;
    // By identity, not by object: a released object comes back as another one.
    QHash<ManagedObjectID, QString> m_ids;
    Error m_error;
};
