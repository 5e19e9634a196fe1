/*
 * Implements the documents pane's list decisions as free functions over entries. The predicates
 * look only at the selection's size, lock state, balance type and whether an entry's type is
 * attachable. The candidate lists filter either a document's reference entries or its client's
 * entries, then sort them by type label and number. Duplicating and adding with reference either
 * preset an INMakeDocumentAction for the new-document window or, for attachments, create the entry
 * at once. Linking, unlinking and adding an attachment change entries while a named INEntryChange
 * is held as a local for the call.
 */
#include "Workbench/Documents/INEntryListCommands.h"

#include "Model/Controllers/INEntryController.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Workbench/Documents/INEntryChange.h"
#include "Workbench/Documents/INMakeDocumentAction.h"

#include <algorithm>

namespace INEntryListCommands {

namespace {

bool isAttachment(const MOEntry *entry)
{
    // An entry without a type counts as not attachable, so it is never filtered out as an
    // attachment.
    return entry->entryType() && entry->entryType()->isAttachable();
}

QString typeLabel(const MOEntry *entry)
{
    // A typeless entry gets an empty label, which compares before every non-empty label.
    return entry->entryType() ? entry->entryType()->label() : QString();
}

QList<MOEntry *> sortedByTypeAndNumber(QList<MOEntry *> entries)
{
    // The sort is stable, so entries with equal label and number keep their input order. Numbers
    // compare as strings: "12" comes before "3" because '1' < '3'.
    std::stable_sort(entries.begin(), entries.end(), [](const MOEntry *a, const MOEntry *b) {
        const int byType = QString::compare(typeLabel(a), typeLabel(b));
        return byType != 0 ? byType < 0 : QString::compare(a->nr(), b->nr()) < 0;
    });
    return entries;
}

} // namespace

bool canDuplicate(const QList<MOEntry *> &selection)
{
    return selection.size() == 1;
}

bool canAddAttachments(const QList<MOEntry *> &selection)
{
    return selection.size() == 1 && !isAttachment(selection.first());
}

bool canAddReference(const QList<MOEntry *> &selection)
{
    return !selection.isEmpty() && std::none_of(selection.begin(), selection.end(), isAttachment);
}

bool showsPayments(const QList<MOEntry *> &selection)
{
    return selection.size() == 1 && selection.first()->balanceType() != 0;
}

bool canUnlock(const QList<MOEntry *> &selection)
{
    return selection.size() == 1 && selection.first()->isLocked();
}

QList<MOEntry *> unlinkCandidates(const MOEntry *entry)
{
    QList<MOEntry *> candidates;
    // A null entry yields an empty list instead of being dereferenced.
    if (!entry)
        return candidates;
    for (MOEntry *related : entry->referenceEntries())
        if (related != entry && !related->isDeleted() && !isAttachment(related))
            candidates.append(related);
    return sortedByTypeAndNumber(candidates);
}

QList<MOEntry *> linkCandidates(const MOEntry *entry)
{
    QList<MOEntry *> candidates;
    // Without an entry or a client there is nothing to search, so the list is empty.
    if (!entry || !entry->client())
        return candidates;
    // Candidates come only from the client's entries and must have a currency equal to the
    // entry's, besides the filters unlinking uses.
    for (MOEntry *other : entry->client()->entries())
        if (other != entry && !other->isDeleted() && !isAttachment(other) && other->currency() == entry->currency())
            candidates.append(other);
    return sortedByTypeAndNumber(candidates);
}

QString menuTitle(const MOEntry *entry)
{
    // An empty number is shown as the localized "Draft", e.g. "Invoice - Draft".
    return QStringLiteral("%1 - %2").arg(typeLabel(entry),
                                         entry->nr().isEmpty() ? localizedAppString(QStringLiteral("Draft")) : entry->nr());
}

MOEntry *duplicate(MOEntry *entry, INMakeDocumentAction &action)
{
    if (!entry)
        return nullptr;
    // An attachable entry is copied at once inside a "Duplicate" change, with the original as the
    // second argument, and the copy is returned.
    if (isAttachment(entry)) {
        ManagedObjectContext &context = *entry->managedObjectContext();
        const INEntryChange change(context, QStringLiteral("Duplicate"));
        return INEntryController(context).createEntryWithType(entry->entryType(), entry);
    }
    // Any other type is only preset on the action: type, client, project, and the entry as a
    // source excluded from the result. The null return tells the caller to open the new-document
    // window.
    action.setEntryType(entry->entryType());
    action.setClient(entry->client());
    action.setProject(entry->project());
    action.setSourceEntries({ entry });
    action.setExcludeSourceEntries(true);
    return nullptr;
}

void prepareAddWithReference(INMakeDocumentAction &action, const QList<MOEntry *> &selection, MOEntryType *type)
{
    action.setEntryType(type);
    // Client and project are set to null here, whereas duplicate sets them, so values left on the
    // same action by an earlier duplicate do not carry over.
    action.setClient(nullptr);
    action.setProject(nullptr);
    action.setSourceEntries(selection);
    action.setExcludeSourceEntries(false);
}

MOEntry *addAttachment(MOEntry *entry, MOEntryType *type)
{
    // If either argument is null, nothing is created and null is returned.
    if (!entry || !type)
        return nullptr;
    ManagedObjectContext &context = *entry->managedObjectContext();
    const INEntryChange change(context, QStringLiteral("Add Attachment"));
    MOEntry *attachment = INEntryController(context).createEntryWithType(type, entry);
    // The new attachment is added as a destination of the entry it was based on.
    entry->addDestinationEntry(attachment);
    return attachment;
}

void unlink(MOEntry *selected, MOEntry *other)
{
    if (!selected || !other)
        return;
    const INEntryChange change(*selected->managedObjectContext(), QStringLiteral("Unlink"));
    // The link may run either way. If other lists selected among its sources, the link is removed
    // from selected; otherwise it is removed from other.
    if (other->sourceEntries().contains(selected))
        selected->removeDestinationEntry(other);
    else
        other->removeDestinationEntry(selected);
}

void link(MOEntry *selected, MOEntry *other)
{
    if (!selected || !other)
        return;
    const INEntryChange change(*selected->managedObjectContext(), QStringLiteral("Link"));
    // other gets selected as a destination, which is the direction unlink checks first.
    other->addDestinationEntry(selected);
}

} // namespace INEntryListCommands
