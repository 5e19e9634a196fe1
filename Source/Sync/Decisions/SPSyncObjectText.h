// How sync's lists name an object and a value for the user: an object by its entity and its first
// naming value ("Client “Acme”"), a related object by that name, a cleared value as "(none)", a token
// string as its text with the tokens' titles ("‹Quantity› ‹Unit›"). Shared
// by the sync decisions list and the settings' view of an iteration's changes. Main thread only (the
// context's thread).
#pragma once

#include <QString>
#include <QVariant>

class ManagedObjectContext;

namespace SPSyncObjectText {

// The object of a unique id in words; "Client (deleted)" once it is gone.
QString objectText(ManagedObjectContext &context, const QString &uniqueID);
// A value of a change set (to-ones as unique ids) in words.
QString valueText(ManagedObjectContext &context, const QVariant &value);

} // namespace SPSyncObjectText
