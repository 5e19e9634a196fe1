/*
 * Reads and writes the store owner's company, name, address, contact details and tax identifier as
 * string attributes. Each attribute is stored under a key equal to its getter's name, and each
 * setter passes its value straight to setStringValue. There are no relationships and no rules
 * here; the methods share no state but the stored attributes, and nothing is validated or
 * formatted.
 */
#include "Model/Entities/MOStoreOwner.h"

QString MOStoreOwner::company() const
{
    return stringValue(QStringLiteral("company"));
}

void MOStoreOwner::setCompany(const QString &value)
{
    setStringValue(value, QStringLiteral("company"));
}

QString MOStoreOwner::firstName() const
{
    return stringValue(QStringLiteral("firstName"));
}

void MOStoreOwner::setFirstName(const QString &value)
{
    setStringValue(value, QStringLiteral("firstName"));
}

QString MOStoreOwner::lastName() const
{
    return stringValue(QStringLiteral("lastName"));
}

void MOStoreOwner::setLastName(const QString &value)
{
    setStringValue(value, QStringLiteral("lastName"));
}

// The stored key keeps its underscore, so renaming this method must not change the string.
QString MOStoreOwner::street_nr() const
{
    return stringValue(QStringLiteral("street_nr"));
}

void MOStoreOwner::setStreet_nr(const QString &value)
{
    setStringValue(value, QStringLiteral("street_nr"));
}

// Kept as a string, so leading zeros and letters in postal codes survive.
QString MOStoreOwner::zip() const
{
    return stringValue(QStringLiteral("zip"));
}

void MOStoreOwner::setZip(const QString &value)
{
    setStringValue(value, QStringLiteral("zip"));
}

QString MOStoreOwner::city() const
{
    return stringValue(QStringLiteral("city"));
}

void MOStoreOwner::setCity(const QString &value)
{
    setStringValue(value, QStringLiteral("city"));
}

QString MOStoreOwner::state() const
{
    return stringValue(QStringLiteral("state"));
}

void MOStoreOwner::setState(const QString &value)
{
    setStringValue(value, QStringLiteral("state"));
}

QString MOStoreOwner::country() const
{
    return stringValue(QStringLiteral("country"));
}

void MOStoreOwner::setCountry(const QString &value)
{
    setStringValue(value, QStringLiteral("country"));
}

QString MOStoreOwner::email() const
{
    return stringValue(QStringLiteral("email"));
}

void MOStoreOwner::setEmail(const QString &value)
{
    setStringValue(value, QStringLiteral("email"));
}

QString MOStoreOwner::phone() const
{
    return stringValue(QStringLiteral("phone"));
}

void MOStoreOwner::setPhone(const QString &value)
{
    setStringValue(value, QStringLiteral("phone"));
}

QString MOStoreOwner::mobile() const
{
    return stringValue(QStringLiteral("mobile"));
}

void MOStoreOwner::setMobile(const QString &value)
{
    setStringValue(value, QStringLiteral("mobile"));
}

QString MOStoreOwner::fax() const
{
    return stringValue(QStringLiteral("fax"));
}

void MOStoreOwner::setFax(const QString &value)
{
    setStringValue(value, QStringLiteral("fax"));
}

// Stored as free text; no format is checked here.
QString MOStoreOwner::taxId() const
{
    return stringValue(QStringLiteral("taxId"));
}

void MOStoreOwner::setTaxId(const QString &value)
{
    setStringValue(value, QStringLiteral("taxId"));
}
