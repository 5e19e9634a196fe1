/*
 * Implements the shared member rules through key-value access, so one set of functions serves
 * contacts and addresses by their Keys. assignClient sets the member's client and the clients'
 * defaults with undo registration off, then registers a single undo closure that calls
 * assignClient back and restores the old default. isDefault and setIsDefault read and set the
 * client's default key. canDelete checks the member's documents, then counts its client's
 * undeleted members so that the last one stays.
 */
#include "Model/Clients/ClientMembers.h"

#include "Model/Entities/MOClient.h"
#include "Model/Support/DeletionRefusal.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectHold.h"

#include <array>

namespace ClientMembers {

const Keys kContactKeys { QStringLiteral("defaultContact"), QStringLiteral("contacts"),
                          QStringLiteral("defaultOfClient"), "Can not delete contact with assigned documents",
                          "Can not delete the last contact" };
const Keys kAddressKeys { QStringLiteral("defaultAddress"), QStringLiteral("addresses"),
                          QStringLiteral("defaultOfOwner"), "Can not delete address with assigned documents",
                          "Can not delete the last address" };

namespace {

const QString kClientKey = QStringLiteral("client");

// Null when the member has no client or its client is not an MOClient.
MOClient *clientOf(const MOBase &member)
{
    return dynamic_cast<MOClient *>(ManagedObject::fromVariant(member.valueForKey(kClientKey)));
}

// Runs `change` without registering undo for it.
template<class Change> void unrecorded(UndoManager *undoManager, Change change)
{
    if (undoManager)
        undoManager->disableUndoRegistration();
    change();
    if (undoManager)
        undoManager->enableUndoRegistration();
}

} // namespace

void assignClient(MOBase &member, MOClient *client, const Keys &keys)
{
    ManagedObjectContext *context = member.managedObjectContext();
    UndoManager *undoManager = context ? context->undoManager() : nullptr;
    MOClient *oldClient = clientOf(member);
    if (oldClient == client)
        return;
    // Pending changes are processed before the unrecorded block and again after it, so that the
    // block's changes are settled apart from earlier ones before the undo step is registered.
    if (context)
        context->processPendingChanges();
    // The member's inverse default key tells whether it was its old client's default; only then is
    // that default cleared.
    const bool wasOldDefault = oldClient && oldClient != client
        && ManagedObject::fromVariant(member.valueForKey(keys.inverseDefaultKey)) == oldClient;
    unrecorded(undoManager, [&] {
        // The member joins first, so that whoever reads the defaults while this happens sees a member.
        if (wasOldDefault)
            oldClient->setValueForKey(QVariant(), keys.defaultKey);
        member.setValueForKey(client ? client->toVariant() : QVariant(), kClientKey);
        // A client that already has a default keeps it; only a client without one, such as one
        // getting its first contact, takes this member.
        if (client && !ManagedObject::fromVariant(client->valueForKey(keys.defaultKey)))
            client->setValueForKey(member.toVariant(), keys.defaultKey);
    });
    if (context)
        context->processPendingChanges();
    if (undoManager) {
        // Undo calls assignClient back to the old client, which registers the opposite step for
        // redo, and then makes the member the old client's default again when it had been it.
        MOBase *moved = &member;
        // The step holds both, so that releasing unused objects keeps them while it stands.
        undoManager->registerUndo(moved, [moved, oldClient, wasOldDefault, keys, undoManager,
                                          held = std::array { ManagedObjectHold(moved), ManagedObjectHold(oldClient) }] {
            assignClient(*moved, oldClient, keys);
            if (wasOldDefault)
                unrecorded(undoManager, [&] { oldClient->setValueForKey(moved->toVariant(), keys.defaultKey); });
        });
    }
}

bool isDefault(const MOBase &member, const Keys &keys)
{
    const MOClient *client = clientOf(member);
    return client && ManagedObject::fromVariant(client->valueForKey(keys.defaultKey)) == &member;
}

void setIsDefault(MOBase &member, bool makeDefault, const Keys &keys)
{
    MOClient *client = clientOf(member);
    if (!makeDefault || !client || isDefault(member, keys))
        return;
    client->setValueForKey(member.toVariant(), keys.defaultKey);
}

bool canDelete(const MOBase &member, Error *error, const Keys &keys)
{
    // A member that any document entry refers to is refused before its client is looked at.
    if (!member.valueForKey(QStringLiteral("entries")).toList().isEmpty())
        return DeletionRefusal::refuse(error, keys.usedByDocuments);
    const MOClient *client = clientOf(member);
    if (!client)
        return true;
    int remaining = 0;
    // The member itself is counted: with members A and B both undeleted, deleting A sees 2 and is
    // allowed; once A is deleted, deleting B sees 1 and is refused.
    for (const QVariant &value : client->valueForKey(keys.membersKey).toList()) {
        const ManagedObject *other = ManagedObject::fromVariant(value);
        if (other && !other->isDeleted())
            ++remaining;
    }
    if (remaining <= 1)
        return DeletionRefusal::refuse(error, keys.lastMember);
    return true;
}

} // namespace ClientMembers
