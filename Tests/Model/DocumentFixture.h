// Documents with their surroundings for the tests of amounts, balances and links: a currency rounding to
// cents, a client in a client group, tax groups with configured rules and item groups pointing at them,
// document types, lines and payments, all in a fresh store of the application's model.
#pragma once

#include "QtPrinters.h"
#include "Model/ModelFixture.h"

#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientGroup.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOItemGroup.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOPayment.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Model/Entities/MOTaxGroup.h"
#include "Model/Entities/MOTaxRule.h"
#include "TestDecimals.h"

#include <array>
#include <ostream>

inline void PrintTo(const Decimal &value, std::ostream *out)
{
    *out << value.toString().toStdString();
}

// Counts the change notifications an object sends per key.
class KeyChangeCounter : public KeyValueObserver
{
public:
    KeyChangeCounter(KeyValueObservable *object, const QStringList &keys)
    {
        for (const QString &key : keys)
            object->addObserver(this, key, 0);
    }
    void observeValueForKeyPath(const QString &keyPath, KeyValueObservable *, const KeyValueChange &, void *) override
    {
        ++counts[keyPath];
    }
    int count(const char *key) const { return counts.value(QString::fromLatin1(key)); }
    QHash<QString, int> counts;
};

// Every document of the context's store and of its own.
inline QList<MOEntry *> documentsOf(ManagedObjectContext &context)
{
    QList<MOEntry *> documents;
    for (ManagedObject *object : context.executeFetchRequest(FetchRequest(QStringLiteral("Entry"))))
        documents.append(static_cast<MOEntry *>(object));
    return documents;
}

class DocumentTest : public ModelTest
{
protected:
    struct Tax
    {
        int mode;
        const char *rate; // null: no rate
    };

    void SetUp() override
    {
        ModelTest::SetUp();
        currency = insert<MOCurrency>();
        currency->setCode(QStringLiteral("EUR"));
        currency->setLocale(QStringLiteral("de_DE"));
        currency->setRounding(dec("0.01"));
        clientGroup = MOClientGroup::insertClientGroupInManagedObjectContext(*context);
        client = insert<MOClient>();
        client->setClientGroup(clientGroup);
        invoiceType = entryType(QStringLiteral("Invoice"));
        creditNoteType = entryType(QStringLiteral("CreditNote"));
        estimateType = entryType(QStringLiteral("Estimate"));
    }

    MOEntryType *entryType(const QString &name)
    {
        auto *type = insert<MOEntryType>();
        type->setTypeName(name);
        type->setLabel(name);
        type->setBalanceType(MOEntry::balanceTypeForEntryTypeName(name));
        type->setIsAttachable(MOEntry::isReminderEntryTypeName(name));
        return type;
    }

    // A tax group whose rule for `group` (the fixture's client group when null) has these taxes, and an
    // item group that points at it.
    MOItemGroup *itemGroupTaxedBy(std::initializer_list<Tax> taxes, MOClientGroup *group = nullptr)
    {
        MOTaxGroup *taxGroup = MOTaxGroup::insertTaxGroupInManagedObjectContext(*context);
        configure(taxGroup->taxRuleForClientGroup(group ? group : clientGroup), taxes);
        auto *itemGroup = insert<MOItemGroup>();
        itemGroup->setTaxGroup(taxGroup);
        return itemGroup;
    }

    static void configure(MOTaxRule *rule, std::initializer_list<Tax> taxes)
    {
        int number = 1;
        for (const Tax &tax : taxes) {
            rule->setValueForKey(qint64(tax.mode), QStringLiteral("tax%1Mode").arg(number));
            rule->setValueForKey(tax.rate ? QVariant::fromValue(dec(tax.rate)) : QVariant(),
                                 QStringLiteral("tax%1Rate").arg(number));
            ++number;
        }
    }

    MOEntry *document(MOEntryType *type = nullptr)
    {
        auto *entry = insert<MOEntry>();
        entry->setEntryType(type ? type : invoiceType);
        entry->setCurrency(currency);
        entry->setClient(client);
        return entry;
    }

    MOLineItem *line(MOEntry *entry, const QString &type, const char *quantity, const char *price,
                     MOItemGroup *group = nullptr)
    {
        auto *item = insert<MOLineItem>();
        item->setType(type);
        item->setOrder(int(entry->lineItems().size()));
        if (quantity)
            item->setQuantity1(dec(quantity));
        if (price)
            item->setPrice(dec(price));
        item->setItemGroup(group);
        entry->addToLineItems(item);
        return item;
    }

    // A payment of the document; without one, a payment of the fixture's client.
    MOPayment *payment(MOEntry *entry, const char *amount, bool outgoing = false, const QDateTime &date = {})
    {
        auto *paid = insert<MOPayment>();
        paid->setAmount(dec(amount));
        paid->setIsOutgoing(outgoing);
        paid->setPaymentDate(date);
        if (entry)
            entry->addToPayments(paid);
        else
            client->addToPayments(paid);
        return paid;
    }

    MOCurrency *currency = nullptr;
    MOClientGroup *clientGroup = nullptr;
    MOClient *client = nullptr;
    MOEntryType *invoiceType = nullptr;
    MOEntryType *creditNoteType = nullptr;
    MOEntryType *estimateType = nullptr;
};
