/*
 * Builds address-book records from vCard data by turning each parsed property line into a single
 * value or a labelled multi-value entry. Records are stored in two hashes, one for single values
 * and one for ABMultiValue lists. Labels come from a line's type parameters, with a fixed order of
 * precedence per property. Multi-values are copied out, changed and written back, so each change
 * to an entry ends in setMultiValueForProperty or an insert into the hash.
 */
#include "ViewsAndControls/AddressBook/ABPerson.h"

#include "Platform/AddressBook/VCard.h"


const QString ABPerson::kUIDProperty = QStringLiteral("UID");
const QString ABPerson::kFirstNameProperty = QStringLiteral("First");
const QString ABPerson::kLastNameProperty = QStringLiteral("Last");
const QString ABPerson::kMiddleNameProperty = QStringLiteral("Middle");
const QString ABPerson::kTitleProperty = QStringLiteral("Title");
const QString ABPerson::kOrganizationProperty = QStringLiteral("Organization");
const QString ABPerson::kDepartmentProperty = QStringLiteral("Department");
const QString ABPerson::kJobTitleProperty = QStringLiteral("JobTitle");
const QString ABPerson::kIsCompanyProperty = QStringLiteral("IsCompany");
const QString ABPerson::kNoteProperty = QStringLiteral("Note");
const QString ABPerson::kEmailProperty = QStringLiteral("Email");
const QString ABPerson::kPhoneProperty = QStringLiteral("Phone");
const QString ABPerson::kURLProperty = QStringLiteral("URLs");
const QString ABPerson::kAddressProperty = QStringLiteral("Address");
const QString ABPerson::kWorkLabel = QStringLiteral("work");
const QString ABPerson::kHomeLabel = QStringLiteral("home");
const QString ABPerson::kOtherLabel = QStringLiteral("other");
const QString ABPerson::kMobileLabel = QStringLiteral("mobile");
const QString ABPerson::kMainLabel = QStringLiteral("main");
const QString ABPerson::kWorkFaxLabel = QStringLiteral("workfax");
const QString ABPerson::kHomeFaxLabel = QStringLiteral("homefax");
const QString ABPerson::kHomePageLabel = QStringLiteral("homepage");
const QString ABPerson::kStreetKey = QStringLiteral("Street");
const QString ABPerson::kZIPKey = QStringLiteral("ZIP");
const QString ABPerson::kCityKey = QStringLiteral("City");
const QString ABPerson::kStateKey = QStringLiteral("State");
const QString ABPerson::kCountryKey = QStringLiteral("Country");

namespace {

// The label of a phone number from its types.
QString phoneLabel(const QStringList &types)
{
    // Precedence is cell, then fax, then main, then work, then home: types work and cell give
    // mobile, home and fax give homefax, and fax alone gives workfax.
    if (types.contains(QLatin1String("cell")))
        return ABPerson::kMobileLabel;
    if (types.contains(QLatin1String("fax")))
        return types.contains(QLatin1String("home")) ? ABPerson::kHomeFaxLabel : ABPerson::kWorkFaxLabel;
    if (types.contains(QLatin1String("main")))
        return ABPerson::kMainLabel;
    if (types.contains(QLatin1String("work")))
        return ABPerson::kWorkLabel;
    if (types.contains(QLatin1String("home")))
        return ABPerson::kHomeLabel;
    return ABPerson::kOtherLabel;
}

// Work, home or other, for e-mail and postal addresses.
QString placeLabel(const QStringList &types)
{
    // Work wins when both work and home are given; anything else gives other.
    if (types.contains(QLatin1String("work")))
        return ABPerson::kWorkLabel;
    if (types.contains(QLatin1String("home")))
        return ABPerson::kHomeLabel;
    return ABPerson::kOtherLabel;
}

// A web page without a place is the home page.
QString urlLabel(const QStringList &types)
{
    const QString place = placeLabel(types);
    // No place gives homepage, while work or home keep their place label.
    return place == ABPerson::kOtherLabel ? ABPerson::kHomePageLabel : place;
}

void addEntry(ABPerson &person, const QString &property, const QVariant &value, const QString &label, bool preferred)
{
    // multiValueForProperty returns a copy, so the changed copy must be written back below.
    ABMultiValue values = person.multiValueForProperty(property);
    const QString identifier = values.addValue(value, label);
    // Only the first preferred entry becomes primary; a later pref line leaves it in place.
    if (preferred && values.primaryIdentifier().isEmpty())
        values.setPrimaryIdentifier(identifier);
    person.setMultiValueForProperty(values, property);
}

void setIfGiven(ABPerson &person, const QString &property, const QString &value)
{
    // Empty fields leave any earlier value in place, so a later line with fewer parts erases
    // nothing.
    if (!value.isEmpty())
        person.setValueForProperty(value, property);
}

void readLine(ABPerson &person, const VCardProperty &line)
{
    const QStringList types = line.types();
    const bool preferred = line.isPreferred();
    if (line.name == QLatin1String("N")) {
        // value() past the end gives an empty string, so a short N line simply sets fewer names.
        const QStringList parts = line.components();
        setIfGiven(person, ABPerson::kLastNameProperty, parts.value(0));
        setIfGiven(person, ABPerson::kFirstNameProperty, parts.value(1));
        setIfGiven(person, ABPerson::kMiddleNameProperty, parts.value(2));
        setIfGiven(person, ABPerson::kTitleProperty, parts.value(3));
    } else if (line.name == QLatin1String("ORG")) {
        const QStringList parts = line.components();
        setIfGiven(person, ABPerson::kOrganizationProperty, parts.value(0));
        setIfGiven(person, ABPerson::kDepartmentProperty, parts.value(1));
    } else if (line.name == QLatin1String("TITLE")) {
        setIfGiven(person, ABPerson::kJobTitleProperty, line.value());
    } else if (line.name == QLatin1String("NOTE")) {
        setIfGiven(person, ABPerson::kNoteProperty, line.value());
    } else if (line.name == QLatin1String("UID")) {
        setIfGiven(person, ABPerson::kUIDProperty, line.value());
    } else if (line.name == QLatin1String("KIND")) {
        // KIND and X-ABSHOWAS both set the company flag, and the later line in the card wins; any
        // value other than org or COMPANY, in any case, sets it false.
        person.setValueForProperty(line.value().compare(QLatin1String("org"), Qt::CaseInsensitive) == 0,
                                   ABPerson::kIsCompanyProperty);
    } else if (line.name == QLatin1String("X-ABSHOWAS")) {
        person.setValueForProperty(line.value().compare(QLatin1String("COMPANY"), Qt::CaseInsensitive) == 0,
                                   ABPerson::kIsCompanyProperty);
    } else if (line.name == QLatin1String("EMAIL")) {
        addEntry(person, ABPerson::kEmailProperty, line.value(), placeLabel(types), preferred);
    } else if (line.name == QLatin1String("TEL")) {
        QString number = line.value();
        // Drops a tel: URI prefix so the number is plain, e.g. tel:123 becomes 123.
        if (number.startsWith(QLatin1String("tel:")))
            number = number.mid(4);
        addEntry(person, ABPerson::kPhoneProperty, number, phoneLabel(types), preferred);
    } else if (line.name == QLatin1String("URL")) {
        addEntry(person, ABPerson::kURLProperty, line.value(), urlLabel(types), preferred);
    } else if (line.name == QLatin1String("ADR")) {
        // post office box; extended address; street; locality; region; postal code; country
        const QStringList parts = line.components();
        QStringList street{parts.value(0), parts.value(1), parts.value(2)};
        // Empty parts are dropped before joining, so a line with only a street gives one line, and
        // a box with a street gives two.
        street.removeAll(QString());
        const QVariantMap address{{ABPerson::kStreetKey, street.join(QLatin1Char('\n'))},
                                  {ABPerson::kCityKey, parts.value(3)},
                                  {ABPerson::kStateKey, parts.value(4)},
                                  {ABPerson::kZIPKey, parts.value(5)},
                                  {ABPerson::kCountryKey, parts.value(6)}};
        addEntry(person, ABPerson::kAddressProperty, address, placeLabel(types), preferred);
    }
}

} // namespace

QList<ABPerson> ABPerson::peopleFromVCardData(const QByteArray &data, Error *error)
{
    QList<ABPerson> people;
    // Each card becomes one person, its property lines applied in order.
    for (const VCard &card : VCardReader::parse(data)) {
        ABPerson person;
        for (const VCardProperty &property : card.properties)
            readLine(person, property);
        people.append(std::move(person));
    }
    // Only a result with no person at all is an error, and it is written only when the caller
    // passes a pointer.
    if (people.isEmpty()) {
        if (error)
            *error = Error(QStringLiteral("com.morvanta.Ambrel.ErrorDomain"), kErrorCodeNotAVCard,
                           QStringLiteral("The file holds no whole vCard."));
        return {};
    }
    return people;
}

QVariant ABPerson::valueForProperty(const QString &property) const
{
    // A property stored as a multi-value is returned wrapped, and hides a single value of the same
    // name.
    if (m_multiValues.contains(property))
        return QVariant::fromValue(m_multiValues.value(property));
    return m_values.value(property);
}

void ABPerson::setValueForProperty(const QVariant &value, const QString &property)
{
    // Only a QVariant that holds an ABMultiValue goes to the multi-value hash; a null QVariant
    // removes the single value and leaves any multi-value.
    if (value.canConvert<ABMultiValue>() && value.userType() == qMetaTypeId<ABMultiValue>())
        setMultiValueForProperty(value.value<ABMultiValue>(), property);
    else if (value.isValid())
        m_values.insert(property, value);
    else
        m_values.remove(property);
}

void ABPerson::setMultiValueForProperty(const ABMultiValue &value, const QString &property)
{
    m_multiValues.insert(property, value);
}

QVariant ABPerson::primaryValueForProperty(const QString &property) const
{
    // A missing property gives an empty ABMultiValue, whose primaryIndex is -1, so the result is
    // null.
    const ABMultiValue values = m_multiValues.value(property);
    const qsizetype index = values.primaryIndex();
    return index < 0 ? QVariant() : values.entries().at(index).value;
}

void ABPerson::setPrimaryValue(const QVariant &value, const QString &property, const QString &label)
{
    if (!value.isValid())
        return;
    ABMultiValue values = m_multiValues.value(property);
    // primaryIndex falls back to the first entry, so that entry is replaced when none is marked;
    // only an empty list gets a new entry, which becomes primary.
    const qsizetype primary = values.primaryIndex();
    if (primary >= 0)
        values.replaceValueAt(primary, value);
    else
        values.setPrimaryIdentifier(values.addValue(value, label));
    m_multiValues.insert(property, values);
}

void ABPerson::setValue(const QVariant &value, const QString &property, const QString &label)
{
    if (!value.isValid())
        return;
    ABMultiValue values = m_multiValues.value(property);
    // Only the first entry with the label is replaced; later ones with the same label are left
    // alone.
    const qsizetype index = values.indexForLabel(label);
    if (index >= 0)
        values.replaceValueAt(index, value);
    else
        values.addValue(value, label);
    m_multiValues.insert(property, values);
}
