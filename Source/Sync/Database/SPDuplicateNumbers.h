// Documents that share a number within one counter: two devices that numbered documents of one counter
// while apart hand out the same numbers, and only the user can renumber one of them. Main thread only.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

class Error;
class ManagedObjectContext;

namespace SPDuplicateNumbers {

// Of the documents among `uniqueIDs`, those whose number another document of the same counter (the
// document type's counter source, else the type) also has: one line per number, "<number>" and the
// subjects or ids of the documents that share it. Empty and *error when the store could not be read.
QStringList duplicatesAmong(ManagedObjectContext &context, const QSet<QString> &uniqueIDs, Error *error = nullptr);

} // namespace SPDuplicateNumbers
