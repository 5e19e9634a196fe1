/*
 * Turns CSV records into new clients within one CSVRecordImport run. importRecords gives each
 * record index to importClientWithCSVRow. That function creates a default client, adds a contact
 * and an address when the row has keys for them, sets the row's values, and numbers the client if
 * the row left nr empty. The clients made are returned only when the run reports Imported.
 */
#include "Workbench/Contacts/INClientCSVImporter.h"

#include "Model/Controllers/INClientController.h"
#include "Model/Entities/MOClient.h"
#include "Model/Numbering/INNumberRoll.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <algorithm>

namespace INClientCSVImporter {

MOClient *importClientWithCSVRow(ManagedObjectContext &context, const QVariantMap &row)
{
    MOClient *client = INClientController(context).createDefaultClient(NumberTearing::None);
    // The record's names and address are the client's first contact and address.
    const QStringList keys = row.keys();
    // True when any key of the row starts with the prefix, e.g. "defaultContact.email" for
    // "defaultContact.".
    const auto names = [&keys](const QString &prefix) {
        return std::any_of(keys.cbegin(), keys.cend(), [&prefix](const QString &key) { return key.startsWith(prefix); });
    };
    // The member is created and made default before setValues, so the row's
    // "defaultContact."/"defaultAddress." key paths have an object to reach.
    if (names(QStringLiteral("defaultContact.")))
        client->setDefaultContact(client->addNewClientContact());
    if (names(QStringLiteral("defaultAddress.")))
        client->setDefaultAddress(client->addNewAddress());
    CSVRecordImport::setValues(*client, row);
    // A row that sets its own nr keeps it; only an empty number takes the next one from the roll.
    if (client->nr().isEmpty())
        INNumberRoll::assignNextNumberToEntity(*client);
    return client;
}

QList<MOClient *> importRecords(ManagedObjectContext &context, const QList<QVariantMap> &records,
                                const CSVRecordImport::Progress &progress, bool *cancelled)
{
    QList<MOClient *> clients;
    const CSVRecordImport::Outcome outcome = CSVRecordImport::run(
        context, int(records.size()),
        [&records](int index) {
            const QVariantMap &row = records.at(index);
            // The progress label for a row is its first and last name with a space between, e.g.
            // "Ann Lee"; a missing name leaves that side blank.
            return QStringLiteral("%1 %2").arg(row.value(QStringLiteral("defaultContact.firstName")).toString(),
                                               row.value(QStringLiteral("defaultContact.lastName")).toString());
        },
        [&](int index, QList<CSVCellProblem> *) {
            clients.append(importClientWithCSVRow(context, records.at(index)));
            // Every row reports success; cell problems are not collected here.
            return true;
        },
        progress, nullptr);
    // cancelled may be null; it is set to true only when the run ended Stopped.
    if (cancelled)
        *cancelled = outcome == CSVRecordImport::Outcome::Stopped;
    // Any outcome other than Imported yields an empty list, even if clients were made before the
    // run stopped.
    return outcome == CSVRecordImport::Outcome::Imported ? clients : QList<MOClient *>();
}

} // namespace INClientCSVImporter
