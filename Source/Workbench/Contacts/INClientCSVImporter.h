// Clients from the records of a CSV file (the values of CSVImportMapping keyed by client key paths,
// and "@<name>" for custom fields): one new client per record, of the default group, a client unless
// the file says otherwise, with a contact and an address made before the values meant for them
// ("defaultContact.…", "defaultAddress.…") are set, and the next client number when the record gives
// none. The whole import is one undo step; stopped midway it takes back everything it made, so the
// database is as before. Nothing here saves. Main thread only.
#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>

class CSVImportMapping;
class ManagedObjectContext;
class MOClient;

namespace INClientCSVImporter {

// Told before each record (done so far, the total, the record's contact name); false stops the import.
using Progress = std::function<bool(int done, int total, const QString &title)>;

// The custom fields for clients whose names do not begin with "@", as fields keyed "@<name>".
void addAttributesToMapping(CSVImportMapping &mapping, ManagedObjectContext &context);

// The clients made, in order; none, with *cancelled, when `progress` stopped it.
QList<MOClient *> importRecords(ManagedObjectContext &context, const QList<QVariantMap> &records,
                                const Progress &progress = {}, bool *cancelled = nullptr);

// One client from one record (a value that cannot be set is logged and skipped).
MOClient *importClientWithCSVRow(ManagedObjectContext &context, const QVariantMap &row);

} // namespace INClientCSVImporter
