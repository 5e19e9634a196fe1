// The number roll of documents: the counter and number format belong to the document type, and a type
// may use the counter of another type (its counter source). Besides the type's counter a document
// number may show the document's running number among its client's and its project's documents of the
// same type. Class operations only; used on the thread of the documents' context. Nothing here saves.
#pragma once

#include "Platform/Predicates/Predicate.h"

#include <QString>

class MOEntry;
class MOEntryType;

class INEntryNumberRoll
{
public:
    INEntryNumberRoll() = delete;

    static const QString kClientCounterPrefix; // "ccounter_"
    static const QString kProjectCounterPrefix; // "pcounter_"
    static const QString kClientNumberKey; // "client_nr"
    static const QString kProjectNumberKey; // "project_nr"

    // The number the document would get now, from its own counters where it has them; changes nothing.
    // Null when the type's format does not parse (logged), empty without a type or format.
    static QString suggestedEntryNumberForEntry(const MOEntry &entry);
    // Stores the counters the suggestion used where the document still lacks them; the counter source
    // advances only when the document receives its `counterValue` here.
    static void tearNextNumbersForEntry(MOEntry &entry);
    // Sets `nr` to the suggestion, then tears the counters.
    static void assignSuggestedEntryNumberToEntry(MOEntry &entry);

    // The numbered documents of the type: "entryType == %@ and counterValue != nil".
    static PredicatePtr predicateForEntryType(MOEntryType *entryType);
    // The type whose counter the type uses: its counter source when set, else the type itself.
    static MOEntryType *counterSourceForEntryType(MOEntryType *entryType);
};
