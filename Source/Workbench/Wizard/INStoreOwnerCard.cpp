/*
 * Turns a contact card into the owner map the wizard fills in: the company, the name parts, one
 * email, one address, and the fax, mobile and phone numbers. Only non-blank values are stored,
 * trimmed, so a missing field is absent from the map rather than empty. storeOwnerFromFile reads
 * at most VCardReader::kMaxBytes of the file, parses it and uses only the first card; an error is
 * set when the file is too large, cannot be opened or holds no card.
 */
#include "Workbench/Wizard/INStoreOwnerCard.h"

#include "Platform/Foundation/StringTables.h"

#include <QFile>
#include <QFileInfo>

namespace INStoreOwnerCard {

namespace {

// A value that is blank or only whitespace is skipped; anything else is stored trimmed, and
// writing a key twice keeps the later value.
void setIfPresent(QVariantMap &owner, const QString &key, const QString &value)
{
    if (!value.trimmed().isEmpty())
        owner.insert(key, value.trimmed());
}

} // namespace

QVariantMap storeOwnerFromCard(const VCard &card)
{
    QVariantMap owner;
    if (const QList<VCardProperty> org = card.propertiesNamed(QStringLiteral("ORG")); !org.isEmpty())
        setIfPresent(owner, QStringLiteral("company"), org.first().components().value(0));
    // N lists the family name first, so "Doe;Jane" gives lastName "Doe" and firstName "Jane".
    if (const QList<VCardProperty> name = card.propertiesNamed(QStringLiteral("N")); !name.isEmpty()) {
        const QStringList parts = name.first().components();
        setIfPresent(owner, QStringLiteral("lastName"), parts.value(0));
        setIfPresent(owner, QStringLiteral("firstName"), parts.value(1));
    }
    const QList<VCardProperty> emails = card.propertiesNamed(QStringLiteral("EMAIL"));
    for (const VCardProperty &email : emails) {
        if (email.isPreferred()) {
            setIfPresent(owner, QStringLiteral("email"), email.value());
            break;
        }
    }
    // This is also reached when the preferred email was blank, so the first email is the fallback
    // in that case too.
    if (!owner.contains(QStringLiteral("email")) && !emails.isEmpty())
        setIfPresent(owner, QStringLiteral("email"), emails.first().value());

    const QList<VCardProperty> addresses = card.propertiesNamed(QStringLiteral("ADR"));
    // Starts from the first ADR and switches to the first one typed work, if any.
    const VCardProperty *address = addresses.isEmpty() ? nullptr : &addresses.first();
    for (const VCardProperty &candidate : addresses) {
        if (candidate.hasType(QStringLiteral("work"))) {
            address = &candidate;
            break;
        }
    }
    if (address) {
        // post office box; extended address; street; locality; region; postal code; country
        const QStringList parts = address->components();
        // Components missing from a short list come back empty and are skipped; the post office
        // box and extended address are not used.
        setIfPresent(owner, QStringLiteral("street_nr"), parts.value(2));
        setIfPresent(owner, QStringLiteral("city"), parts.value(3));
        setIfPresent(owner, QStringLiteral("state"), parts.value(4));
        setIfPresent(owner, QStringLiteral("zip"), parts.value(5));
        setIfPresent(owner, QStringLiteral("country"), parts.value(6));
    }

    // This first pass decides whether untyped, work, home or voice numbers may stand in as the
    // phone in the second pass.
    bool hasMainPhone = false;
    for (const VCardProperty &phone : card.propertiesNamed(QStringLiteral("TEL")))
        hasMainPhone = hasMainPhone || phone.hasType(QStringLiteral("main"));
    for (const VCardProperty &phone : card.propertiesNamed(QStringLiteral("TEL"))) {
        QString value = phone.value();
        // A "tel:" URI prefix is dropped, e.g. "tel:+1555" gives "+1555".
        if (value.startsWith(QLatin1String("tel:")))
            value = value.mid(4);
        // The types are checked in order, so a number marked both fax and cell counts as the fax.
        // When several numbers land on the same key, the last one wins.
        if (phone.hasType(QStringLiteral("fax")))
            setIfPresent(owner, QStringLiteral("fax"), value);
        else if (phone.hasType(QStringLiteral("cell")) || phone.hasType(QStringLiteral("mobile")))
            setIfPresent(owner, QStringLiteral("mobile"), value);
        else if (phone.hasType(QStringLiteral("main")))
            setIfPresent(owner, QStringLiteral("phone"), value);
        // Desktop address books rarely mark a main number: a plain work, home or voice number serves.
        else if (!hasMainPhone
                 && (phone.types().isEmpty() || phone.hasType(QStringLiteral("work"))
                     || phone.hasType(QStringLiteral("home")) || phone.hasType(QStringLiteral("voice"))))
            setIfPresent(owner, QStringLiteral("phone"), value);
    }
    return owner;
}

QVariantMap storeOwnerFromFile(const QString &path, Error *error)
{
    QFile file(path);
    // An oversized file fails with the same message as one that cannot be opened.
    if (QFileInfo(path).size() > VCardReader::kMaxBytes || !file.open(QIODevice::ReadOnly)) {
        Error::set(error, Error::kAppDomain, Error::kAppCode,
                   localizedAppString(QStringLiteral("The contact card “%1” could not be read.")).arg(QFileInfo(path).fileName()),
                   { { Error::kFilePathKey, path } });
        return {};
    }
    // The read is capped at kMaxBytes as well, and any cards after the first are ignored.
    const QList<VCard> cards = VCardReader::parse(file.read(VCardReader::kMaxBytes));
    if (cards.isEmpty()) {
        Error::set(error, Error::kAppDomain, Error::kAppCode,
                   localizedAppString(QStringLiteral("“%1” holds no contact card.")).arg(QFileInfo(path).fileName()),
                   { { Error::kFilePathKey, path } });
        return {};
    }
    return storeOwnerFromCard(cards.first());
}

} // namespace INStoreOwnerCard
