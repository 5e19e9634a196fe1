// The new database's owner taken from a contact card, in place of the system's own card that a Linux
// desktop does not have: the user picks a ".vcf" file and the wizard fills its owner page from the
// first card in it. Any thread.
#pragma once

#include "Platform/AddressBook/VCard.h"
#include "Platform/Core/Error.h"

#include <QVariantMap>

namespace INStoreOwnerCard {

// The owner's values of the card: "company" (ORG), "firstName" and "lastName" (N), "email" (the
// preferred, else the first EMAIL); of the work address, else the first ADR: "street_nr", "zip",
// "city", "state", "country"; phones in the card's order, a later one replacing an earlier of the
// same key: cell → "mobile", fax → "fax", main (or, on cards without one, work, home or voice) →
// "phone". Missing values stay missing.
QVariantMap storeOwnerFromCard(const VCard &card);
// The owner of the first card in the file; empty and *error when the file cannot be read or holds none.
QVariantMap storeOwnerFromFile(const QString &path, Error *error = nullptr);

} // namespace INStoreOwnerCard
