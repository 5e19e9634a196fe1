// Documents, payments and groups in a fresh store for the tests of the data-source providers, with
// readers for the rows and values a provider filled in.
#pragma once

#include "Model/DocumentFixture.h"

#include "Layout/DataSources/ILDataSource.h"
#include "Model/Entities/MOStoreOwner.h"
#include "Platform/KeyValue/KeyValueCoding.h"

inline QDateTime day(int year, int month, int dayOfMonth)
{
    return QDateTime(QDate(year, month, dayOfMonth), QTime(0, 0));
}

class ProviderTest : public DocumentTest
{
protected:
    // A named tax group taxing `rate` percent, and an item group pointing at it.
    MOItemGroup *taxedGroup(const char *name, const char *rate)
    {
        MOItemGroup *group = itemGroupTaxedBy({ { 0, rate } });
        group->taxGroup()->setName(QString::fromUtf8(name));
        group->taxGroup()->taxRuleForClientGroup(clientGroup)->setTax1Name(QString::fromUtf8(name));
        return group;
    }

    MOCurrency *otherCurrency(const char *code, const char *locale)
    {
        auto *other = insert<MOCurrency>();
        other->setCode(QString::fromLatin1(code));
        other->setLocale(QString::fromLatin1(locale));
        other->setRounding(dec("0.01"));
        return other;
    }

    // A finalised document of the type, dated and sent on `date`, with one line.
    MOEntry *sentDocument(MOEntryType *type, const QDateTime &date, const char *price, MOCurrency *in = nullptr)
    {
        MOEntry *entry = document(type);
        if (in)
            entry->setCurrency(in);
        entry->setEntryDate(date);
        entry->setSentDate(date);
        line(entry, QStringLiteral("Item"), "1", price);
        return entry;
    }

    MOPayment *dated(MOPayment *payment, const QDateTime &date)
    {
        payment->setPaymentDate(date);
        return payment;
    }

    static QStringList rowIDs(const ILDataSource &source)
    {
        QStringList ids;
        for (const auto &row : source.rows())
            ids.append(row->rowID());
        return ids;
    }

    static QList<qint32> rowTypes(const ILDataSource &source)
    {
        QList<qint32> types;
        for (const auto &row : source.rows())
            types.append(row->type());
        return types;
    }

    // The rows of one ID, in order.
    static QList<std::shared_ptr<ILDataSourceRow>> rowsWithID(const ILDataSource &source, const char *rowID)
    {
        QList<std::shared_ptr<ILDataSourceRow>> rows;
        for (const auto &row : source.rows()) {
            if (row->rowID() == QLatin1String(rowID))
                rows.append(row);
        }
        return rows;
    }

    static KeyValueCoding *objectIn(const QVariantMap &values, const char *key)
    {
        return KeyValue::object(values.value(QString::fromLatin1(key)));
    }

    // A decimal at a key path of a row's values or a record.
    static Decimal decimalAt(const QVariant &target, const char *keyPath)
    {
        return KeyValue::valueForKeyPath(target, QString::fromLatin1(keyPath)).value<Decimal>();
    }
};
