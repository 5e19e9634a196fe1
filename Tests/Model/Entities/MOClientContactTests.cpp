/*
 * Tests how client contacts build their full name, salutation and formatted address, and how
 * addresses fall back for their label and recipient. The fixture's SetUp stores four formats as
 * context parameters, which the resolved salutation and address look up by name. Each format is a
 * template inside <t>. Placeholders such as <lastName/>, <title/> or <company/> are filled from
 * the contact, its client or the address, and <_new.line_/> becomes a line break. The person
 * helper adds a contact through its client, so the contact belongs to that client.
 */
#include "Model/ModelFixture.h"

#include "Model/Entities/MOAddress.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientContact.h"
#include "Model/Parameters/ContextParameters.h"

namespace {

class MOClientContactTest : public ModelTest
{
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        // Parameter names paired with their formats; salutations 0, 1 and 2 take the male, female
        // and company format, as the ResolvedSalutation cases show.
        const QList<std::pair<const char *, const char *>> formats {
            { "INDefaultMaleSalutation", "<t>Dear Mr <lastName/>,</t>" },
            { "INDefaultFemaleSalutation", "<t>Dear Ms <title/> <lastName/>,</t>" },
            { "INDefaultCompanySalutation", "<t>Dear <company/> team,</t>" },
            { "INDefaultAddressFormat",
              "<t><recipient/><_new.line_/><streetNr/><_new.line_/><zip/> <city/><_new.line_/><country/></t>" },
        };
        for (const auto &[name, format] : formats)
            ContextParameters::setParameterObjectValue(*context, QString::fromLatin1(format),
                                                       QString::fromLatin1(name));
    }

    MOClientContact *person(MOClient *client, const char *first, const char *last)
    {
        // Adding through the client links the contact to it; the first contact added becomes the
        // client's default, which the address and salutation lookups rely on.
        MOClientContact *contact = client->addNewClientContact();
        contact->setFirstName(QString::fromUtf8(first));
        contact->setLastName(QString::fromUtf8(last));
        return contact;
    }
};

TEST_F(MOClientContactTest, FullName_JoinsWithOneBlank)
{
    struct Case
    {
        const char *first;
        const char *last;
        const char *full;
    };
    // A missing part counts as empty but the blank between the parts stays, so a contact with
    // neither name reads as a single space.
    const Case cases[] = { { "Jane", "Doe", "Jane Doe" },
                           { "Jane", nullptr, "Jane " },
                           { nullptr, "Doe", " Doe" },
                           { nullptr, nullptr, " " } };
    for (const Case &c : cases) {
        auto *contact = insert<MOClientContact>();
        contact->setFirstName(c.first ? QString::fromUtf8(c.first) : QString());
        contact->setLastName(c.last ? QString::fromUtf8(c.last) : QString());
        EXPECT_EQ(contact->valueForKey(QStringLiteral("fullName")).toString(), QString::fromUtf8(c.full));
    }
}

TEST_F(MOClientContactTest, SalutationString_ReadsAndWritesTheWord)
{
    struct Case
    {
        const char *word;
        int stored;
        const char *readBack;
    };
    // The word is matched regardless of case; female stores 1, company stores 2, and any other
    // word, including the empty one, stores 0.
    const Case cases[] = { { "female", 1, "female" }, { "FeMaLe", 1, "female" }, { "COMPANY", 2, "company" },
                           { "male", 0, "male" },     { "other", 0, "male" },    { "", 0, "male" } };
    auto *contact = insert<MOClientContact>();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        // Resetting to 7 before each write shows that the setter really stores a value instead of
        // leaving the previous one in place.
        contact->setSalutation(7);
        contact->setValueForKey(QString::fromUtf8(c.word), QStringLiteral("salutationString"));
        EXPECT_EQ(contact->salutation(), c.stored);
        EXPECT_EQ(contact->salutationString(), QString::fromUtf8(c.readBack));
    }
    contact->setSalutation(7);
    // A stored value outside 0 to 2 reads back as male.
    EXPECT_EQ(contact->salutationString(), QStringLiteral("male"));
}

TEST_F(MOClientContactTest, ResolvedSalutation_UsesTheFormatForTheSalutationOrTheClientsOwn)
{
    auto *client = insert<MOClient>();
    client->setCompany(QStringLiteral("Acme"));
    MOClientContact *contact = person(client, "Jane", "Doe");
    contact->setTitle(QStringLiteral("Dr."));

    struct Case
    {
        int salutation;
        bool ownFormat;
        const char *expected;
    };
    // Salutation 1 fills <title/> from the contact's title, and salutation 2 fills <company/> from
    // the client. When the client's own format is switched on, it is used regardless of the
    // salutation.
    const Case cases[] = {
        { 0, false, "Dear Mr Doe," },
        { 1, false, "Dear Ms Dr. Doe," },
        { 2, false, "Dear Acme team," },
        { 1, true, "Hello Jane at Acme" },
    };
    // The client's form of address is set once; only useFormOfAddress decides whether it applies.
    client->setFormOfAddress(QStringLiteral("<t>Hello <firstName/> at <company/></t>"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        contact->setSalutation(c.salutation);
        client->setUseFormOfAddress(c.ownFormat);
        EXPECT_EQ(contact->valueForKey(QStringLiteral("resolvedSalutation")).toString(), QString::fromUtf8(c.expected));
    }

    // Removing the male format leaves salutation 0 with nothing to format, so the result is a null
    // string.
    ContextParameters::setParameterObjectValue(*context, QVariant(), QStringLiteral("INDefaultMaleSalutation"));
    client->setUseFormOfAddress(false);
    contact->setSalutation(0);
    EXPECT_TRUE(contact->resolvedSalutation().isNull()) << "no format, no salutation";
}

TEST_F(MOClientContactTest, FormattedAddress_NamesTheRecipient)
{
    auto *client = insert<MOClient>();
    client->setIsCompany(true);
    client->setCompany(QStringLiteral("Acme"));
    // main is added first and so becomes the client's default contact.
    MOClientContact *main = person(client, "Jane", "Doe");
    MOClientContact *colleague = person(client, "John", "Roe");
    MOAddress *office = client->addNewAddress();
    office->setStreetNr(QStringLiteral("Main Street 1"));
    office->setZip(QStringLiteral("12345"));
    office->setCity(QStringLiteral("Springfield"));
    office->setCountry(QStringLiteral("Freedonia"));

    // The default contact writes to the company, others to themselves, a stated recipient wins.
    EXPECT_EQ(main->resolvedFormattedAddress(), QStringLiteral("Acme\nMain Street 1\n12345 Springfield\nFreedonia"));
    EXPECT_EQ(colleague->valueForKey(QStringLiteral("resolvedFormattedAddress")).toString(),
              QStringLiteral("John Roe\nMain Street 1\n12345 Springfield\nFreedonia"));
    office->setRecipient(QStringLiteral("Accounts"));
    // An explicit address with a recipient set names that recipient, even for a non-default
    // contact.
    EXPECT_EQ(colleague->resolvedFormattedAddressWithAddress(office),
              QStringLiteral("Accounts\nMain Street 1\n12345 Springfield\nFreedonia"));
    // With no address, every field is empty but the template's separators remain. The result is
    // the recipient Acme, an empty street line, a single blank between the empty zip and city, and
    // an empty country line.
    EXPECT_EQ(main->resolvedFormattedAddressWithAddress(nullptr), QStringLiteral("Acme\n\n \n"));
}

TEST_F(MOClientContactTest, AddressLabelAndRecipient_FallBack)
{
    auto *client = insert<MOClient>();
    person(client, "Jane", "Doe");
    MOAddress *address = client->addNewAddress();
    address->setStreetNr(QStringLiteral("Main Street 1"));
    // With no label set, label falls back to the street line, both through the getter and through
    // valueForKey.
    EXPECT_EQ(address->label(), QStringLiteral("Main Street 1"));
    EXPECT_EQ(address->valueForKey(QStringLiteral("label")).toString(), QStringLiteral("Main Street 1"));
    address->setLabel(QStringLiteral("Office"));
    EXPECT_EQ(address->valueForKey(QStringLiteral("label")).toString(), QStringLiteral("Office"));

    // The client is not a company, so the fallback is the default contact's full name.
    EXPECT_EQ(address->recipientOrPrimaryName(), QStringLiteral("Jane Doe"));
    address->setRecipient(QStringLiteral("Accounts"));
    EXPECT_EQ(address->recipientOrPrimaryName(), QStringLiteral("Accounts"));
    // An address with no client has no name to fall back on, so the result is null.
    EXPECT_TRUE(insert<MOAddress>()->recipientOrPrimaryName().isNull());
}

} // namespace
