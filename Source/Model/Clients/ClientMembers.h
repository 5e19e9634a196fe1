// The rules contacts and addresses share as members of a client: joining a client (and becoming its
// default when it has none), being or becoming the default, and when a member may be deleted. A member
// names its side through `Keys`. Free functions; used on the member's context thread.
#pragma once

#include "Platform/Core/Error.h"

#include <QString>

class MOBase;
class MOClient;

namespace ClientMembers {

struct Keys
{
    QString defaultKey; // the client's default member: "defaultContact" / "defaultAddress"
    QString membersKey; // the client's members: "contacts" / "addresses"
    QString inverseDefaultKey; // the member's side of the default: "defaultOfClient" / "defaultOfOwner"
    const char *usedByDocuments; // refusal while documents refer to the member
    const char *lastMember; // refusal for the client's last member
};

extern const Keys kContactKeys;
extern const Keys kAddressKeys;

// Moves the member to `client` (null leaves every client). A member that was its old client's default
// stops being it; a client without a default gets this member as its default. The whole move is one
// undo step that moves the member back and restores the old client's default.
void assignClient(MOBase &member, MOClient *client, const Keys &keys);

// Whether the member is its client's default (the client's repaired default).
bool isDefault(const MOBase &member, const Keys &keys);
// Yes makes the member its client's default; no does nothing, so a client never loses its default by it.
void setIsDefault(MOBase &member, bool isDefault, const Keys &keys);

// Refused while documents refer to the member, or when it is its client's last undeleted member. A
// member that belongs to no client may go once no document uses it.
bool canDelete(const MOBase &member, Error *error, const Keys &keys);

} // namespace ClientMembers
