/*
 * Checks how INStoreOwnerCard::storeOwnerFromCard turns the properties of one parsed vCard into a
 * map of owner fields: which address, phone and mail win when several are given, and which labels
 * map to which keys. Each test builds a card from raw property lines through ownerOf and compares
 * the whole resulting map, so an unexpected extra key fails as surely as a missing one.
 */
#include "Workbench/Wizard/INStoreOwnerCard.h"

#include "Workbench/WorkbenchTestSupport.h"

namespace {

// Wraps the property lines in a version 3.0 card, expects the parser to yield exactly one card,
// and returns an empty map when it yields none, so a parse failure fails the comparison instead of
// calling first() on an empty list.
QVariantMap ownerOf(const char *properties)
{
    const QList<VCard> cards
        = VCardReader::parse(QByteArray("BEGIN:VCARD\nVERSION:3.0\n") + properties + "END:VCARD\n");
    EXPECT_EQ(cards.size(), 1);
    return cards.isEmpty() ? QVariantMap() : INStoreOwnerCard::storeOwnerFromCard(cards.first());
}

} // namespace

TEST(INStoreOwnerCard, Addresses_PreferTheWorkAddressElseTheFirst)
{
    // The home address comes first in the card, yet every expected field is from the work address,
    // so a work address wins regardless of order.
    EXPECT_EQ(ownerOf("ADR;TYPE=HOME:;;Home 1;Hometown;;111;\nADR;TYPE=WORK:;;Work 2;Worktown;NRW;222;Germany\n"),
              (QVariantMap { { "street_nr", "Work 2" }, { "city", "Worktown" }, { "state", "NRW" }, { "zip", "222" },
                             { "country", "Germany" } }));
    // The empty state and country components are absent from the expected map, not present as
    // empty strings.
    EXPECT_EQ(ownerOf("ADR:;;Only 3;Town;;333;\n"),
              (QVariantMap { { "street_nr", "Only 3" }, { "city", "Town" }, { "zip", "333" } }));
}

TEST(INStoreOwnerCard, Phones_MapByLabelAndALaterOneOfAKeyWins)
{
    const struct {
        const char *properties;
        QVariantMap owner;
    } cases[] = {
        { "TEL;TYPE=CELL:1\nTEL;TYPE=CELL:2\n", { { "mobile", "2" } } },
        { "TEL;TYPE=WORK,FAX:3\nTEL;TYPE=HOME,FAX:4\n", { { "fax", "4" } } },
        { "TEL;TYPE=MAIN:5\nTEL;TYPE=WORK:6\n", { { "phone", "5" } } }, // a main number is the phone
        { "TEL;TYPE=WORK:7\n", { { "phone", "7" } } }, // without one, a work number serves
        { "TEL;TYPE=PAGER:8\n", {} },
        { "EMAIL:first@example.org\nEMAIL;TYPE=pref:second@example.org\n", { { "email", "second@example.org" } } },
        { "N:Roth;Anna;;;\nORG:Atelier Roth;Workshop\n",
          { { "lastName", "Roth" }, { "firstName", "Anna" }, { "company", "Atelier Roth" } } },
    };
    // The properties are streamed with a failure, so the message names the case that failed.
    for (const auto &entry : cases)
        EXPECT_EQ(ownerOf(entry.properties), entry.owner) << entry.properties;
}
