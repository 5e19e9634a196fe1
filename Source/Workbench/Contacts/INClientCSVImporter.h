// Clients from the records of a CSV file (the values of CSVImportMapping keyed by client key paths,
// and "@<name>" for custom fields): one new client per record, of the default group, a client unless
// the file says otherwise, with a contact and an address made before the values meant for them
// ("defaultContact.…", "defaultAddress.…") are set, and the next client number when the record gives
// none. The whole import is one undo step (CSVRecordImport); stopped midway it takes back everything it
// made, so the database is as before. Nothing here saves. Main thread only.
#pragma once

#include "Workbench/Import/CSVRecordImport.h"

#include <QList>
#include <QVariantMap>

class ManagedObjectContext;
class MOClient;

namespace INClientCSVImporter {

// The clients made, in order; none, with *cancelled, when `progress` stopped it.
QList<MOClient *> importRecords(ManagedObjectContext &context, const QList<QVariantMap> &records,
                                const CSVRecordImport::Progress &progress = {}, bool *cancelled = nullptr);

// One client from one record (a value that cannot be set is logged and skipped).
MOClient *importClientWithCSVRow(ManagedObjectContext &context, const QVariantMap &row);

} // namespace INClientCSVImporter
