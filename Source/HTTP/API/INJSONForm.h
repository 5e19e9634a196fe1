// The JSON form of the model that the API shows and accepts: records to objects (members in lower case
// with underscores; absent values left out; money exact) and posted objects to records, where every
// member must have the expected JSON type or leaves its property unchanged. Main thread (the context's).
#pragma once

#include "HTTP/API/INJSON.h"
#include "Platform/Core/Error.h"

#include <QDateTime>

class ManagedObject;
class ManagedObjectContext;
class MOAddress;
class MOCategory;
class MOClient;
class MOClientContact;
class MOEntry;
class MOItem;
class MOLineItem;
class MOProject;

class INJSONForm
{
public:
    using json = INJSON::json;

    explicit INJSONForm(ManagedObjectContext &context);

    json dictionaryForClient(const MOClient &client, bool listMode) const;
    json dictionaryForClientContact(const MOClientContact &contact) const;
    json dictionaryForAddress(const MOAddress &address) const;
    json dictionaryForEntry(const MOEntry &entry, bool listMode) const;
    json dictionaryForLineItem(const MOLineItem &line) const;
    json dictionaryForCategory(const MOCategory &category) const;
    json dictionaryForItem(const MOItem &item) const;
    json dictionaryForProject(const MOProject &project) const;

    void assignDictionaryToClient(const json &dictionary, MOClient &client) const;
    void assignDictionaryToAddress(const json &dictionary, MOAddress &address) const;
    void assignDictionaryToClientContact(const json &dictionary, MOClientContact &contact) const;
    // These read the records the dictionary names by unique id first: false and *readError, with nothing
    // assigned, when the store could not be read (an id that names no record is left out).
    bool assignDictionaryToEntry(const json &dictionary, MOEntry &entry, Error *readError = nullptr) const;
    bool assignDictionaryToLineItem(const json &dictionary, MOLineItem &line, Error *readError = nullptr) const;
    bool assignDictionaryToItem(const json &dictionary, MOItem &item, Error *readError = nullptr) const;
    void assignDictionaryToProject(const json &dictionary, MOProject &project) const;

    // The record with that unique id when it is of class T (or below); null otherwise, with *error set
    // when the store could not be read (so that is never answered as a record that does not exist).
    template<class T> T *lookupWithUniqueID(const QString &uniqueID, Error *error = nullptr) const
    {
        return dynamic_cast<T *>(lookup(uniqueID, error));
    }

    // ISO 8601 with the time of day and the zone offset ("2014-03-07T09:05:00+0100", "Z" at GMT).
    static QString stringFromDate(const QDateTime &date);
    // Lenient ISO 8601 (a date, with or without time and zone); invalid when the text names no date.
    static QDateTime dateFromString(const QString &text);

    // Member readers: the value when the member is present with the right type, else empty.
    static std::optional<QString> stringMember(const json &dictionary, const char *name);
    static std::optional<Decimal> decimalMember(const json &dictionary, const char *name);
    static std::optional<bool> boolMember(const json &dictionary, const char *name);
    static std::optional<QDateTime> dateMember(const json &dictionary, const char *name);

private:
    ManagedObject *lookup(const QString &uniqueID, Error *error) const;
    // The record of class T the member names (null when it is absent or names none); false and *error
    // when the store could not be read.
    template<class T> bool referenced(const json &dictionary, const char *member, T **record, Error *error) const
    {
        *record = nullptr;
        const std::optional<QString> id = stringMember(dictionary, member);
        Error readError;
        if (id)
            *record = lookupWithUniqueID<T>(*id, &readError);
        return readError.isNull() || Error::set(error, readError);
    }

    ManagedObjectContext &m_context;
};
