/*
 * Tests how ABPerson::peopleFromVCardData reads vCards and how labelled multi-values are edited. A
 * version 3 export with CRLF line ends, a folded note, grouped properties, escapes and type lists
 * yields names, a company flag, a department, labelled phones and an address map. A version 4 card
 * yields the company flag from KIND and the primary email from PREF. Input that is not a whole
 * card gives an empty list and kErrorCodeNotAVCard. The last two tests check setPrimaryValue and
 * setValue against the entries that result.
 */
#include "ViewsAndControls/AddressBook/ABPerson.h"

#include <gtest/gtest.h>

namespace {

// Two cards as a desktop address book exports them: folded lines, grouped properties, escapes.
const char kVersion3[] = "BEGIN:VCARD\r\n"
                         "VERSION:3.0\r\n"
                         "N:Hartmann;Jana;;Dr.;\r\n"
                         "FN:Dr. Jana Hartmann\r\n"
                         "ORG:Hartmann Schreinerei\\, Möbel;Werkstatt\r\n"
                         "item1.EMAIL;type=INTERNET;type=WORK;type=pref:jana@hartmann.example\r\n"
                         "EMAIL;TYPE=HOME:jana@home.example\r\n"
                         "TEL;TYPE=CELL:+49 170 1234\r\n"
                         "TEL;TYPE=WORK,FAX:+49 30 999\r\n"
                         "TEL;TYPE=MAIN:+49 30 100\r\n"
                         "item2.URL:https://hartmann.example\r\n"
                         "ADR;TYPE=WORK:;;Hauptstraße 5;Berlin;;10115;Deutschland\r\n"
                         "NOTE:Delivers on Fri\r\n"
                         " days only\r\n"
                         "X-ABShowAs:COMPANY\r\n"
                         "UID:3F2A-11\r\n"
                         "END:VCARD\r\n"
                         "BEGIN:VCARD\r\n"
                         "VERSION:3.0\r\n"
                         "N:Lindner;Paul;;;\r\n"
                         "END:VCARD\r\n";

// A version 4 card with bare LF line ends, KIND:org, PREF=1 on its second email, and a phone given
// as a tel: URI with a quoted TYPE list.
const char kVersion4[] = "BEGIN:VCARD\n"
                         "VERSION:4.0\n"
                         "KIND:org\n"
                         "ORG:Café Lindner\n"
                         "EMAIL;TYPE=work:office@lindner.example\n"
                         "EMAIL;PREF=1:info@lindner.example\n"
                         "TEL;VALUE=uri;TYPE=\"cell,voice\":tel:+49-171-555\n"
                         "UID:urn:uuid:4fbe8971-0bc3-424c-9c26-36c3e1eff6b1\n"
                         "END:VCARD\n";

} // namespace

TEST(ABPerson, VersionThreeCards_GiveNamesCompanyFlagAndLabelledValues)
{
    Error error;
    const QList<ABPerson> people = ABPerson::peopleFromVCardData(QByteArray(kVersion3), &error);
    // If the count is wrong, the error text is printed alongside the failure.
    ASSERT_EQ(people.size(), 2) << error.toString().toStdString();
    const ABPerson &jana = people.at(0);
    EXPECT_EQ(jana.valueForProperty(ABPerson::kLastNameProperty).toString(), QStringLiteral("Hartmann"));
    EXPECT_EQ(jana.valueForProperty(ABPerson::kFirstNameProperty).toString(), QStringLiteral("Jana"));
    // N is read as family, given, additional, prefix and suffix, so the title comes from the
    // fourth part.
    EXPECT_EQ(jana.valueForProperty(ABPerson::kTitleProperty).toString(), QStringLiteral("Dr."));
    // The escaped comma in ORG becomes a plain comma, and the part after the semicolon becomes the
    // department.
    EXPECT_EQ(jana.valueForProperty(ABPerson::kOrganizationProperty).toString(), QStringLiteral("Hartmann Schreinerei, Möbel"));
    EXPECT_EQ(jana.valueForProperty(ABPerson::kDepartmentProperty).toString(), QStringLiteral("Werkstatt"));
    // The folded NOTE line is joined: the continuation's leading space is dropped, so the two
    // pieces make one word.
    EXPECT_EQ(jana.valueForProperty(ABPerson::kNoteProperty).toString(), QStringLiteral("Delivers on Fridays only"));
    // X-ABShowAs:COMPANY sets the company flag.
    EXPECT_TRUE(jana.valueForProperty(ABPerson::kIsCompanyProperty).toBool());
    EXPECT_EQ(jana.valueForProperty(ABPerson::kUIDProperty).toString(), QStringLiteral("3F2A-11"));

    // The item1 group prefix does not hide the EMAIL property, and the line carries type=pref.
    EXPECT_EQ(jana.primaryValueForProperty(ABPerson::kEmailProperty).toString(), QStringLiteral("jana@hartmann.example"));
    const ABMultiValue phones = jana.multiValueForProperty(ABPerson::kPhoneProperty);
    EXPECT_EQ(phones.valueForLabel(ABPerson::kMobileLabel).toString(), QStringLiteral("+49 170 1234"));
    // The comma list TYPE=WORK,FAX maps to the work fax label, and MAIN maps to the main label.
    EXPECT_EQ(phones.valueForLabel(ABPerson::kWorkFaxLabel).toString(), QStringLiteral("+49 30 999"));
    EXPECT_EQ(phones.valueForLabel(ABPerson::kMainLabel).toString(), QStringLiteral("+49 30 100"));
    // The grouped URL, which has no type, is found under the home-page label.
    EXPECT_EQ(jana.multiValueForProperty(ABPerson::kURLProperty).valueForLabel(ABPerson::kHomePageLabel).toString(),
              QStringLiteral("https://hartmann.example"));
    // The ADR parts come in order post box, extended, street, city, region, ZIP and country. The
    // empty parts give no value that is checked here.
    const QVariantMap address = jana.primaryValueForProperty(ABPerson::kAddressProperty).toMap();
    EXPECT_EQ(address.value(ABPerson::kStreetKey).toString(), QStringLiteral("Hauptstraße 5"));
    EXPECT_EQ(address.value(ABPerson::kZIPKey).toString(), QStringLiteral("10115"));
    EXPECT_EQ(address.value(ABPerson::kCityKey).toString(), QStringLiteral("Berlin"));
    EXPECT_EQ(address.value(ABPerson::kCountryKey).toString(), QStringLiteral("Deutschland"));

    EXPECT_EQ(people.at(1).valueForProperty(ABPerson::kLastNameProperty).toString(), QStringLiteral("Lindner"));
    // The second card has neither X-ABShowAs nor any email, so the flag is false and the primary
    // email is invalid.
    EXPECT_FALSE(people.at(1).valueForProperty(ABPerson::kIsCompanyProperty).toBool());
    EXPECT_FALSE(people.at(1).primaryValueForProperty(ABPerson::kEmailProperty).isValid());
}

TEST(ABPerson, VersionFourCard_ReadsKindPreferenceAndPhoneURIs)
{
    const QList<ABPerson> people = ABPerson::peopleFromVCardData(QByteArray(kVersion4));
    ASSERT_EQ(people.size(), 1);
    const ABPerson &cafe = people.first();
    // In version 4, KIND:org sets the company flag.
    EXPECT_TRUE(cafe.valueForProperty(ABPerson::kIsCompanyProperty).toBool());
    EXPECT_EQ(cafe.valueForProperty(ABPerson::kOrganizationProperty).toString(), QStringLiteral("Café Lindner"));
    // PREF=1 makes the second email the primary one over the first.
    EXPECT_EQ(cafe.primaryValueForProperty(ABPerson::kEmailProperty).toString(), QStringLiteral("info@lindner.example"));
    // The tel: prefix is stripped from the URI value, and TYPE "cell,voice" maps to the mobile
    // label.
    EXPECT_EQ(cafe.multiValueForProperty(ABPerson::kPhoneProperty).valueForLabel(ABPerson::kMobileLabel).toString(),
              QStringLiteral("+49-171-555"));
}

TEST(ABPerson, DataWithoutAWholeCard_IsRefusedWithAnError)
{
    // The cases are empty data, text with no card, a card without END, and an END without BEGIN.
    // Each gives an empty list and kErrorCodeNotAVCard.
    const char *cases[] = {"", "hello", "BEGIN:VCARD\nVERSION:3.0\nN:Roth;Ina;;;\n", "END:VCARD\n"};
    for (const char *data : cases) {
        Error error;
        EXPECT_TRUE(ABPerson::peopleFromVCardData(QByteArray(data), &error).isEmpty()) << data;
        EXPECT_EQ(error.code(), ABPerson::kErrorCodeNotAVCard) << data;
    }
}

TEST(ABPerson, SettingThePrimaryValue_ReplacesThePrimaryEntryOrAddsOneWithTheLabel)
{
    ABPerson withEmail = ABPerson::peopleFromVCardData(QByteArray(kVersion3)).first();
    // The primary entry's value is replaced in place at index 0, so the home email stays at index
    // 1 and the count stays 2.
    withEmail.setPrimaryValue(QStringLiteral("new@hartmann.example"), ABPerson::kEmailProperty, ABPerson::kWorkLabel);
    const ABMultiValue emails = withEmail.multiValueForProperty(ABPerson::kEmailProperty);
    EXPECT_EQ(emails.count(), 2);
    EXPECT_EQ(emails.entries().at(0).value.toString(), QStringLiteral("new@hartmann.example"));
    EXPECT_EQ(emails.entries().at(1).value.toString(), QStringLiteral("jana@home.example"));

    ABPerson without;
    without.setPrimaryValue(QStringLiteral("paul@lindner.example"), ABPerson::kEmailProperty, ABPerson::kWorkLabel);
    // A null value leaves the single added entry untouched.
    without.setPrimaryValue(QVariant(), ABPerson::kEmailProperty, ABPerson::kWorkLabel); // nothing for null
    const ABMultiValue added = without.multiValueForProperty(ABPerson::kEmailProperty);
    ASSERT_EQ(added.count(), 1);
    // With no emails, setPrimaryValue adds one entry carrying the given label, and that entry is
    // then the primary one.
    EXPECT_EQ(added.entries().first().label, ABPerson::kWorkLabel);
    EXPECT_EQ(without.primaryValueForProperty(ABPerson::kEmailProperty).toString(), QStringLiteral("paul@lindner.example"));
}

TEST(ABPerson, LabelledValues_AreFoundReplacedAndAddedByLabel)
{
    ABPerson person;
    person.setValue(QStringLiteral("030 100"), ABPerson::kPhoneProperty, ABPerson::kMainLabel);
    // valueForLabels returns the value of the first listed label that has an entry. Mobile has
    // none yet, so main gives 030 100.
    EXPECT_EQ(person.multiValueForProperty(ABPerson::kPhoneProperty)
                  .valueForLabels({ABPerson::kMobileLabel, ABPerson::kMainLabel}).toString(),
              QStringLiteral("030 100"));
    person.setValue(QStringLiteral("0170 1"), ABPerson::kPhoneProperty, ABPerson::kMobileLabel);
    // A second value under the mobile label replaces the first rather than adding, leaving two
    // entries: main and mobile.
    person.setValue(QStringLiteral("0170 2"), ABPerson::kPhoneProperty, ABPerson::kMobileLabel);

    const ABMultiValue phones = person.multiValueForProperty(ABPerson::kPhoneProperty);
    EXPECT_EQ(phones.count(), 2);
    // Mobile now has an entry and comes first in the list, so its latest value wins over main.
    EXPECT_EQ(phones.valueForLabels({ABPerson::kMobileLabel, ABPerson::kMainLabel}).toString(), QStringLiteral("0170 2"));
    EXPECT_EQ(phones.indexForLabel(ABPerson::kWorkFaxLabel), -1);
    // No entry has either fax label, so the index is -1 and the value is invalid.
    EXPECT_FALSE(phones.valueForLabels({ABPerson::kWorkFaxLabel, ABPerson::kHomeFaxLabel}).isValid());
}
