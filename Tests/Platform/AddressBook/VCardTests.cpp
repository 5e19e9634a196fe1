/*
 * Checks that VCardReader::parse turns vCard text into cards whose properties give unescaped
 * values, split components, lowercased types, a preferred flag and a group. Versions 2.1, 3.0 and
 * 4.0 read the same way. Text without a complete BEGIN/END card gives no cards, and text over the
 * size limit is refused outright.
 */
#include "Platform/AddressBook/VCard.h"

#include <gtest/gtest.h>

namespace {

QString valueOf(const VCard &card, const QString &name)
{
    const QList<VCardProperty> properties = card.propertiesNamed(name);
    return properties.isEmpty() ? QStringLiteral("<none>") : properties.first().value();
}

} // namespace

TEST(VCardReader, Version3_UnfoldsLinesAndUnescapesValues)
{
    // The address line is folded: a line break followed by a space joins "Hafen" and "straße" with
    // the space dropped. The type list WORK,pref comes back lowercased, with pref also marking the
    // property preferred. "item1." is read as the property's group, not as part of its name.
    const QList<VCard> cards = VCardReader::parse("BEGIN:VCARD\r\nVERSION:3.0\r\n"
                                                  "NOTE:Line one\\nline two\\, with comma\\; and \\\\ back\r\n"
                                                  "ADR;TYPE=WORK,pref:;;Hafen\r\n straße 12;Bremen;;28217;Germany\r\n"
                                                  "item1.EMAIL;type=INTERNET:a@example.org\r\n"
                                                  "END:VCARD\r\n");
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(valueOf(cards.first(), "NOTE"), "Line one\nline two, with comma; and \\ back");
    const VCardProperty address = cards.first().propertiesNamed("ADR").first();
    EXPECT_EQ(address.components(), (QStringList { "", "", "Hafenstraße 12", "Bremen", "", "28217", "Germany" }));
    EXPECT_EQ(address.types(), (QStringList { "work", "pref" }));
    EXPECT_TRUE(address.isPreferred());
    EXPECT_EQ(cards.first().propertiesNamed("EMAIL").first().group, "item1");
}

TEST(VCardReader, Version21AndVersion4Forms_ReadAlike)
{
    const struct {
        const char *text;
        QStringList types;
        QString value;
    } cases[] = {
        { "BEGIN:VCARD\nVERSION:2.1\nTEL;CELL;WORK:0170 1\nEND:VCARD\n", { "cell", "work" }, "0170 1" },
        { "BEGIN:VCARD\nVERSION:4.0\nTEL;VALUE=uri;TYPE=\"cell,voice\";PREF=1:tel:+49-170-1\nEND:VCARD\n",
          { "cell", "voice" }, "tel:+49-170-1" },
        { "BEGIN:VCARD\nVERSION:2.1\nTEL;ENCODING=QUOTED-PRINTABLE;HOME:=30=31=\n23\nEND:VCARD\n", { "home" }, "0123" },
    };
    for (const auto &entry : cases) {
        const QList<VCard> cards = VCardReader::parse(entry.text);
        ASSERT_EQ(cards.size(), 1) << entry.text;
        const VCardProperty phone = cards.first().propertiesNamed("TEL").value(0);
        EXPECT_EQ(phone.types(), entry.types) << entry.text;
        EXPECT_EQ(phone.value(), entry.value) << entry.text;
    }
}

TEST(VCardReader, TextWithoutCards_GivesNoneAndSeveralCardsAreKeptApart)
{
    // Empty text, plain text, a card without END, an END without BEGIN and bare separators all
    // yield no card.
    for (const char *text : { "", "just notes", "BEGIN:VCARD\nFN:unfinished\n", "FN:outside\nEND:VCARD\n", ":\n;;:x\n" })
        EXPECT_TRUE(VCardReader::parse(text).isEmpty()) << text;
    const QList<VCard> cards
        = VCardReader::parse("BEGIN:VCARD\nFN:One\nEND:VCARD\nBEGIN:vcard\nFN:Two\nEND:vcard\n");
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(valueOf(cards.at(0), "FN"), "One");
    EXPECT_EQ(valueOf(cards.at(1), "FN"), "Two");
}

TEST(VCardReader, OversizedFiles_AreRefusedWhole)
{
    // The note alone is kMaxBytes long, so the whole text exceeds the limit. The expectation is no
    // card at all, not a truncated one.
    QByteArray text = "BEGIN:VCARD\nFN:Big\nNOTE:";
    text.append(QByteArray(VCardReader::kMaxBytes, 'x'));
    text.append("\nEND:VCARD\n");
    EXPECT_TRUE(VCardReader::parse(text).isEmpty());
}
