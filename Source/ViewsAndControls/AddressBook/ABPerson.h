// A person or company of an address book, read from vCard files (versions 3 and 4): the record that
// new clients are made from and that clients keep in step with. Single values (names, organisation,
// the company flag, the unique id) and labelled multi-values (e-mail, phone, web pages, addresses;
// an address is a map of kStreetKey … kCountryKey). A value type.
#pragma once

#include "Platform/Core/Error.h"
#include "ViewsAndControls/AddressBook/ABMultiValue.h"

#include <QByteArray>
#include <QHash>
#include <QList>

class ABPerson
{
public:
    // Single-value properties (strings; kIsCompanyProperty a bool).
    static const QString kUIDProperty, kFirstNameProperty, kLastNameProperty, kMiddleNameProperty, kTitleProperty,
        kOrganizationProperty, kDepartmentProperty, kJobTitleProperty, kIsCompanyProperty, kNoteProperty;
    // Multi-value properties.
    static const QString kEmailProperty, kPhoneProperty, kURLProperty, kAddressProperty;
    // Labels.
    static const QString kWorkLabel, kHomeLabel, kOtherLabel, kMobileLabel, kMainLabel, kWorkFaxLabel, kHomeFaxLabel,
        kHomePageLabel;
    // The keys of an address.
    static const QString kStreetKey, kZIPKey, kCityKey, kStateKey, kCountryKey;

    static constexpr int kErrorCodeNotAVCard = 4301;

    // Every card of a vCard file; an error when the data holds no card or a card is not closed.
    static QList<ABPerson> peopleFromVCardData(const QByteArray &data, Error *error = nullptr);

    // A single value, or the multi-value (a QVariant of ABMultiValue); null when unset.
    QVariant valueForProperty(const QString &property) const;
    void setValueForProperty(const QVariant &value, const QString &property);
    ABMultiValue multiValueForProperty(const QString &property) const { return m_multiValues.value(property); }
    void setMultiValueForProperty(const ABMultiValue &value, const QString &property);

    // The value of the multi-value's primary entry, or null.
    QVariant primaryValueForProperty(const QString &property) const;
    // Replaces the primary entry's value, or adds the value with the label when there is none.
    // A null value changes nothing.
    void setPrimaryValue(const QVariant &value, const QString &property, const QString &label);
    // Replaces the value of the first entry with the label, or adds one. A null value changes nothing.
    void setValue(const QVariant &value, const QString &property, const QString &label);

private:
    QHash<QString, QVariant> m_values;
    QHash<QString, ABMultiValue> m_multiValues;
};

Q_DECLARE_METATYPE(ABMultiValue)
