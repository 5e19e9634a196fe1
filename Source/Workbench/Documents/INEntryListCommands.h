// What the documents pane's list commands decide: which commands a selection offers (duplicate, add an
// attachment, add with reference, payments, unlock), the documents a document may be unlinked from or
// linked with, their menu titles, and the changes of duplicating an attachable document, adding an
// attachment, linking and unlinking (each one undo step). Links are not a document's content, so a
// finalised document is still linked and unlinked. The pane shows the menus; this class decides.
// Main thread only.
#pragma once

#include <QList>
#include <QString>

class INMakeDocumentAction;
class ManagedObjectContext;
class MOEntry;
class MOEntryType;

namespace INEntryListCommands {

bool canDuplicate(const QList<MOEntry *> &selection);
// One document of a type that is not attachable.
bool canAddAttachments(const QList<MOEntry *> &selection);
// At least one document and none of an attachable type.
bool canAddReference(const QList<MOEntry *> &selection);
// One document whose type keeps a balance.
bool showsPayments(const QList<MOEntry *> &selection);
// One locked document.
bool canUnlock(const QList<MOEntry *> &selection);

// The related documents of `entry` that are not attachments, by type label and number.
QList<MOEntry *> unlinkCandidates(const MOEntry *entry);
// The other documents of the client of `entry` in its currency that are not attachments, in that order.
QList<MOEntry *> linkCandidates(const MOEntry *entry);
// "<type label> - <number>", "Draft" in place of a missing number.
QString menuTitle(const MOEntry *entry);

// Duplicates `entry`: an attachment is copied at once and returned; any other document presets `action`
// (its type, client, project, the document as an excluded source) for the new-document window, and null
// is returned.
MOEntry *duplicate(MOEntry *entry, INMakeDocumentAction &action);
// Presets `action` for a new document of `type` with the selection as taken sources.
void prepareAddWithReference(INMakeDocumentAction &action, const QList<MOEntry *> &selection, MOEntryType *type);
// A new attachment of `type` based on `entry`, linked as its destination.
MOEntry *addAttachment(MOEntry *entry, MOEntryType *type);
// Removes the link between the selected document and `other`, whichever way it runs.
void unlink(MOEntry *selected, MOEntry *other);
// Links `other` to the selected document, which gets it as a source.
void link(MOEntry *selected, MOEntry *other);

} // namespace INEntryListCommands
