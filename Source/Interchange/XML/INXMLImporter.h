// Reads an XML interchange file (XMLInterchangeFormat.h) into an object context: every object of the
// file becomes a new object beside what the database holds, linked to existing categories, payment
// types, units, currencies, built-in document types, and to existing clients, projects, items and
// groups where a reference names them by number or name. The file is streamed, one child of the root at
// a time, read a few children ahead on a thread of its own (XMLReadAhead). Values that are not what their
// element says (a decimal "abc") and hostile files (a document type, entities) are refused with an error;
// what was inserted until then stays in the context for the caller to roll back (INXMLImportController
// does). Saves nothing itself: a caller that saves a page of the import and lets go of its objects says
// so (pageSaved), and the importer then reaches what the file named before by ID. Runs on the context's
// thread.
#pragma once

#include "Interchange/ISODateFormatter.h"
#include "Interchange/XML/XMLElement.h"
#include "Platform/Core/Error.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectHold.h"
#include "Platform/ObjectStore/ManagedObjectID.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class EntityDescription;
class ManagedObject;
class MOAttributedEntity;
class MOCategory;
class MOClient;
class MOClientContact;
class MOAddress;
class MOCurrency;
class MOEntry;
class MOEntryType;
class MOItem;
class MOItemGroup;
class MOLineItem;
class MOPayment;
class MOPaymentType;
class MOProject;
class MOUnit;
class XMLReadAhead;

// Hears the import as it goes; every call on the importer's thread.
class INXMLImporterDelegate
{
public:
    virtual ~INXMLImporterDelegate() = default;
    // Once per pass over the file.
    virtual void xmlImporterWillStartPass(qint64 fileSize) { (void)fileSize; }
    // Before a currency, group, tax rule, client, project, catalogue, item or document is read, also
    // for items inside catalogues and clients and projects read from reference elements.
    virtual void xmlImporterWillImportElement(const XMLElement &element) { (void)element; }
    // After each child of the root, with what was made of it (a catalogue: its category) and how far the
    // file is read, and within it after each item of a catalogue and each stock entry of an item (they
    // grow with the documents); at the end, once the file is read, after each document joined to the
    // documents it was made from. Answering false cancels the import.
    virtual bool xmlImporterDidImportEntity(ManagedObject *object, qint64 bytesRead)
    {
        (void)object;
        (void)bytesRead;
        return true;
    }
};

class INXMLImporter
{
public:
    enum class Result { Imported, Failed, Cancelled, OutOfOrder };
    enum class Reading {
        OnePass, // the root's groups stand in their order (as written); another order gives OutOfOrder
        GroupByGroup, // one pass over the file per group, for files in any order
    };

    explicit INXMLImporter(ManagedObjectContext &context);
    ~INXMLImporter();
    INXMLImporter(const INXMLImporter &) = delete;
    INXMLImporter &operator=(const INXMLImporter &) = delete;

    void setDelegate(INXMLImporterDelegate *delegate) { m_delegate = delegate; }

    // Reads the file; then links the documents to the documents they were made from and raises the
    // number counters past the numbers read. *error for Failed.
    Result importFromFile(const QString &path, Reading reading, Error *error = nullptr);

    // The caller saved what was imported so far and may let the context release objects: the objects
    // of the file are from now on reached by their (permanent) IDs. Called between root children or
    // between the documents joined at the end.
    void pageSaved();

private:
    bool importRootChild(const XMLElement &element, ManagedObject **made);
    // False when the delegate cancelled.
    bool finishImport(qint64 bytesRead);
    // Tells the delegate; false when it cancelled or a value was refused.
    bool didImport(ManagedObject *object);

    ManagedObject *importCurrency(const XMLElement &element);
    ManagedObject *importClientGroup(const XMLElement &element);
    ManagedObject *importTaxGroup(const XMLElement &element);
    ManagedObject *importTaxRule(const XMLElement &element);
    ManagedObject *importItemGroup(const XMLElement &element);
    MOClient *importClient(const XMLElement &element);
    MOClientContact *importContact(const XMLElement &element, MOClient &client);
    MOAddress *importAddress(const XMLElement &element, MOClient &client);
    // A payment of the client being read (null entry) or of the document.
    MOPayment *importPayment(const XMLElement &element, MOEntry *entry);
    MOProject *importProject(const XMLElement &element);
    ManagedObject *importCatalog(const XMLElement &element);
    ManagedObject *importCatalogInParts(const XMLElement &element);
    // The category a catalogue of this title fills: the database's own of that title, or a new one.
    MOCategory *categoryOfCatalog(const XMLElement &element, const QString &title);
    // False when the item was refused or the delegate cancelled.
    bool importCatalogItem(const XMLElement &element, MOCategory *category);
    MOItem *importItem(const XMLElement &element);
    ManagedObject *importEntryType(const XMLElement &element);
    MOEntry *importEntry(const XMLElement &element);
    // A line of a document, at `order` among its lines; null for an element that is no line.
    MOLineItem *importLineItem(const XMLElement &element, qint64 order);
    void importAttributes(const XMLElement &element, MOAttributedEntity &object);
    // The slots of a line's own values, looked up once per import.
    struct LineSlots
    {
        const EntityDescription *entity = nullptr;
        int type, order, title, desc, price, actionDate, costPrice, quantity1, quantity2, usesSecondQuantity,
            discountRate, itemNr;
    };
    const LineSlots &lineSlots();

    // Look-ups; found and made objects are kept, so each name costs one fetch per import.
    ManagedObject *referenced(const XMLElement &element, const char *entityName) const;
    // The same for the few objects that many elements name (the item and the group of every line): kept
    // by the reference as the file writes it, so that a line costs no string and no look-up of IDs.
    ManagedObject *referencedOften(const XMLElement &element, const char *entityName);
    MOClient *lookupClient(const XMLElement &element);
    MOProject *lookupProject(const XMLElement &element);
    ManagedObject *group(const XMLElement &element, const char *entityName);
    MOItemGroup *itemGroup(const XMLElement &element);
    MOCurrency *currency(const XMLElement &element);
    MOUnit *unit(const XMLElement &element, const char *name);
    MOPaymentType *paymentType(const QString &name);
    // The payment type of this name, made when the database has none.
    MOPaymentType *namedPaymentType(const QString &typeName);
    MOEntryType *builtInType(const QString &typeName);
    template<class T> T *lastWithValue(const char *key, const QString &value);
    // The import made an object with this value: it is what a look-up that found none finds now.
    void madeWithValue(const char *entityName, const char *key, const QString &value, ManagedObject *object);

    // The id of an element, or a fresh one nothing in the file can name.
    QString idOf(const XMLElement &element);
    void record(const XMLElement &element, ManagedObject *object);
    void record(const QString &id, ManagedObject *object);
    // The object of the entity made from the file's element with this id, or null. Ids are looked up
    // per kind, so a file that numbers each kind on its own still resolves every reference.
    ManagedObject *objectForId(const char *entityName, const QString &id) const;
    // A look-up kept for the import: held, so releasing objects between pages keeps it.
    ManagedObject *cached(const QString &cacheKey) const { return m_cache.value(cacheKey).get(); }
    void cache(const QString &cacheKey, ManagedObject *object) { m_cache.insert(cacheKey, ManagedObjectHold(object)); }
    void willImport(const XMLElement &element);
    // Makes the indexes of the tables the joins read through, where they were put off.
    void makeIndexesOfJoined();
    // Reads what keeping the balances of the joins [first, end) reads of their documents.
    void readJoined(qsizetype first, qsizetype end);
    void noteCounter(const QString &entityName, std::optional<qint64> value);

    // Typed values; a refused one is kept as the import's error.
    std::optional<qint64> integer(const XMLElement &element, const char *name);
    std::optional<int> int32(const XMLElement &element, const char *name);
    std::optional<Decimal> decimal(const XMLElement &element, const char *name);
    QDateTime date(const XMLElement &element, const char *name);
    void note(const Error &error);

    ManagedObjectContext &m_context;
    INXMLImporterDelegate *m_delegate = nullptr;
    XMLReadAhead *m_reader = nullptr; // of the pass under way
    ISODateFormatter m_dates;
    Error m_error;

    // (entity, id of the file) → object made from it: objects of the page not saved yet, and IDs of
    // those saved. The saved ones in a table per kind: the few items that a million lines name are
    // looked up among themselves, not among the hundred thousand documents' ids.
    using KindAndId = std::pair<QByteArray, QString>;
    QHash<KindAndId, ManagedObject *> m_pageById;
    QHash<QByteArray, QHash<QString, ManagedObjectID>> m_savedById;
    QHash<QString, ManagedObjectHold> m_cache; // "<entity>\n<key>\n<value>" → existing or made object
    // entity → reference (UTF-8) → the object it resolved to; an id recorded again drops its entry.
    QHash<QByteArray, QHash<QByteArray, ManagedObjectHold>> m_oftenReferenced;
    qint64 m_freshIds = 0;
    qint64 m_bytesRead = 0; // of the file, up to the root's child being read
    bool m_cancelled = false; // by the delegate, inside a root's child
    QList<std::pair<QString, QStringList>> m_links; // ids of documents and the ids they were made from
    qint64 m_pagesSaved = 0;
    QHash<QString, qint64> m_highestCounter; // entity name → highest counter value read
    QHash<MOEntryType *, qint64> m_highestEntryCounter; // its types are held in m_countedTypes
    std::vector<ManagedObjectHold> m_countedTypes;
    LineSlots m_lineSlots;
    std::vector<ManagedObjectContext::SlotValue> m_lineValues; // reused from line to line
};
