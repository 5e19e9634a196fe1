// Makes the identity strings of stored objects ("<id>@<EntityName>"), of databases and of this device.
// A bare id is the Hashids text of three numbers:
//
// | number | what                                                                                  |
// |--------|---------------------------------------------------------------------------------------|
// | first  | the time in milliseconds since 1970, its base-44 digits renumbered (see below)        |
// | second | a random number drawn for each id (42 bits), times 101, plus what fixes the lottery   |
// | third  | a counter of the process                                                              |
//
// Ids sort by the time they were made: the lottery character (the first) is always the same, and the
// time's digits are renumbered so that the eight characters after it are the time's digits in the
// order the characters sort. Ids made together are neighbours in a store's index on them. Safe to use
// from any thread.
#pragma once

#include <QList>
#include <QString>

class UserDefaults;

class SPUniqueIDGenerator
{
public:
    // The user default that keeps this device's id.
    static constexpr const char *kDeviceIDKey = "UniqueDeviceID";

    SPUniqueIDGenerator() = delete;

    // A new bare id (no "@").
    static QString generateUniqueID();
    // "<new bare id>@<entityName>".
    static QString generateUniqueIDForEntityName(const QString &entityName);
    // The part after "@" of an id with exactly one "@"; a null string otherwise or when that part is empty.
    static QString entityNameFromUniqueID(const QString &uniqueID);

    // The machine the device id was made on ("UniqueDeviceMachineID").
    static constexpr const char *kDeviceMachineKey = "UniqueDeviceMachineID";

    // This device's id: read from the user defaults, or made once, stored and written to disk. The id
    // belongs to the machine (its machine id): user defaults copied to another machine make a new one.
    static QString userDefaultsUniqueID();
    static QString userDefaultsUniqueID(UserDefaults &defaults);
    // As above for the machine with `machineID` (empty: the machine has none, the stored id stays).
    static QString userDefaultsUniqueID(UserDefaults &defaults, const QString &machineID);

    // The three numbers of the next bare id, in order; each call takes its own counter value and the
    // current time (never earlier than an id this process made before). Exposed so that tests can see
    // the layout; generateUniqueID encodes exactly these.
    static QList<quint64> nextNumbers();
    // The three numbers of an id made at `msecsSinceEpoch` (not negative) with the random number `drawn`
    // (its low 42 bits count) and the counter value `counter`.
    static QList<quint64> numbersAt(qint64 msecsSinceEpoch, quint64 drawn, quint64 counter);
    // The text of three numbers; the fallback text when the encoder cannot be set up.
    static QString encode(const QList<quint64> &numbers);
};
