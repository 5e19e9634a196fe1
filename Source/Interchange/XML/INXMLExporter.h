// Writes the whole content of one database as the XML interchange file (XMLInterchangeFormat.h):
// currencies, groups, tax rules, clients, projects, the catalogue, the user's document types and the
// documents, with their parts and custom fields. The document is streamed to the file as it is made,
// never held whole. Reads its context and changes nothing; main thread (the context's thread) only.
#pragma once

#include "Platform/Core/Error.h"

#include <QHash>
#include <QList>
#include <QString>

class ManagedObject;
class ManagedObjectContext;
class MOAttributedEntity;
class MOClient;
class MOEntry;
class MOItem;
class MOLineItem;
class MOPayment;
class QIODevice;
class XMLStreamWriter;

class INXMLExporter
{
public:
    explicit INXMLExporter(ManagedObjectContext &context);
    INXMLExporter(const INXMLExporter &) = delete;
    INXMLExporter &operator=(const INXMLExporter &) = delete;

    // Writes the file atomically: the destination is replaced only by a complete file that parsed again.
    // False and *error when the store cannot be read or the file cannot be written.
    bool exportAll(const QString &path, Error *error = nullptr);
    // The same into a device, which is left with what was written should it fail.
    bool exportAll(QIODevice &device, Error *error = nullptr);

private:
    bool fetch(const char *entityName, QList<ManagedObject *> *objects, const QString &predicate = {});
    // The next id of the file for an object of the entity ("Client8"), recorded for references to it.
    QString drawId(const ManagedObject &object);
    QString idOf(const ManagedObject *object) const;

    bool writeAll(XMLStreamWriter &out);
    void writeCurrency(XMLStreamWriter &out, ManagedObject &object);
    void writeClientGroup(XMLStreamWriter &out, ManagedObject &object);
    void writeTaxGroup(XMLStreamWriter &out, ManagedObject &object);
    void writeTaxRule(XMLStreamWriter &out, ManagedObject &object);
    void writeItemGroup(XMLStreamWriter &out, ManagedObject &object);
    void writeClient(XMLStreamWriter &out, MOClient &client);
    void writePayment(XMLStreamWriter &out, const MOPayment &payment, bool withCurrency);
    void writeProject(XMLStreamWriter &out, ManagedObject &object);
    void writeCategory(XMLStreamWriter &out, ManagedObject &object);
    void writeItem(XMLStreamWriter &out, MOItem &item);
    void writeEntryType(XMLStreamWriter &out, ManagedObject &object);
    void writeEntry(XMLStreamWriter &out, MOEntry &entry);
    void writeLineItem(XMLStreamWriter &out, const MOLineItem &line);
    void writeAttributes(XMLStreamWriter &out, const MOAttributedEntity &object);

    ManagedObjectContext &m_context;
    qint64 m_counter = 0;
    QHash<const ManagedObject *, QString> m_ids;
    Error m_error;
};
