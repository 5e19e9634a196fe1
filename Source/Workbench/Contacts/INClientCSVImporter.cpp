#include "Workbench/Contacts/INClientCSVImporter.h"

#include "Additions/ContextAdditions.h"
#include "Interchange/CSV/CSVImportMapping.h"
#include "Model/Controllers/INClientController.h"
#include "Model/Entities/MOAttribute.h"
#include "Model/Entities/MOClient.h"
#include "Model/Numbering/INNumberRoll.h"
#include "Platform/Core/GenericException.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Undo/UndoManager.h"
#include "Workbench/WorkbenchLog.h"

namespace INClientCSVImporter {

void addAttributesToMapping(CSVImportMapping &mapping, ManagedObjectContext &context)
{
    const QList<MOAttribute *> attributes = ContextAdditions::fetchObjectsForEntityName<MOAttribute>(
        context, QString::fromLatin1(MOAttribute::kEntityName), QStringLiteral("context == %@ and not name beginswith %@"),
        { QStringLiteral("Client"), QStringLiteral("@") });
    for (const MOAttribute *attribute : attributes)
        if (!attribute->name().isEmpty())
            mapping.addKeyPath(QLatin1Char('@') + attribute->name(), attribute->name(), false);
}

MOClient *importClientWithCSVRow(ManagedObjectContext &context, const QVariantMap &row)
{
    MOClient *client = INClientController(context).createDefaultClient(NumberTearing::None);
    // The record's names and address are the client's first contact and address.
    const QStringList keys = row.keys();
    const auto names = [&keys](const QString &prefix) {
        return std::any_of(keys.cbegin(), keys.cend(), [&prefix](const QString &key) { return key.startsWith(prefix); });
    };
    if (names(QStringLiteral("defaultContact.")))
        client->setDefaultContact(client->addNewClientContact());
    if (names(QStringLiteral("defaultAddress.")))
        client->setDefaultAddress(client->addNewAddress());
    for (auto value = row.cbegin(); value != row.cend(); ++value) {
        const QString &key = value.key();
        try {
            if (key.startsWith(QLatin1Char('@')))
                client->setValueForAttributeName(value.value(), key.mid(1));
            else
                client->setValueForKeyPath(value.value(), key);
        } catch (const std::exception &exception) {
            WorkbenchLog::warning(QStringLiteral("Import: %1").arg(QString::fromUtf8(exception.what())));
        }
    }
    if (client->nr().isEmpty())
        INNumberRoll::assignNextNumberToEntity(*client);
    return client;
}

QList<MOClient *> importRecords(ManagedObjectContext &context, const QList<QVariantMap> &records, const Progress &progress,
                                bool *cancelled)
{
    if (cancelled)
        *cancelled = false;
    UndoManager *undo = context.undoManager();
    context.processPendingChanges();
    if (undo)
        undo->beginUndoGrouping();
    QList<MOClient *> clients;
    bool stopped = false;
    for (int index = 0; index < records.size(); ++index) {
        const QVariantMap &row = records.at(index);
        const QString title = QStringLiteral("%1 %2").arg(row.value(QStringLiteral("defaultContact.firstName")).toString(),
                                                          row.value(QStringLiteral("defaultContact.lastName")).toString());
        if (progress && !progress(index, int(records.size()), title)) {
            stopped = true;
            break;
        }
        clients.append(importClientWithCSVRow(context, row));
    }
    context.processPendingChanges();
    if (!undo) {
        // Without undo the clients made are taken back one by one.
        if (stopped) {
            for (MOClient *client : std::as_const(clients))
                context.deleteObject(client);
            context.processPendingChanges();
        }
    } else {
        undo->setActionName(QStringLiteral("Import from CSV"));
        undo->endUndoGrouping();
        if (stopped)
            undo->undo();
    }
    if (cancelled)
        *cancelled = stopped;
    return stopped ? QList<MOClient *>() : clients;
}

} // namespace INClientCSVImporter
