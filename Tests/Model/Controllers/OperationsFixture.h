// Documents ready for the document operations: the documents fixture plus a layout of scope "Entry", a
// payment type, built-in document types, catalogue items with stock, and the calendar in a zone with
// daylight saving.
#pragma once

#include "Model/DocumentFixture.h"

#include "Additions/DateAdditions.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOLayout.h"
#include "Model/Entities/MOPaymentType.h"
#include "Model/Entities/MOStock.h"
#include "Platform/Core/GenericException.h"

#include <QTimeZone>

#include <functional>

class OperationsTest : public DocumentTest
{
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        DateAdditions::setCalendarTimeZone(QTimeZone("Europe/Berlin"));
        layout = insert<MOLayout>();
        layout->setScope(QStringLiteral("Entry"));
        layout->setFileName(QStringLiteral("Standard.alayout"));
        MOPaymentType::insertPaymentType(*context);
    }
    void TearDown() override
    {
        DateAdditions::setCalendarTimeZone(QTimeZone());
        DocumentTest::TearDown();
    }

    static QDateTime day(int year, int month, int dayOfMonth, int hour = 0)
    {
        return DateAdditions::dateWithYearMonthDay(year, month, dayOfMonth).addSecs(hour * 3600);
    }

    MOEntryType *builtIn(const char *name)
    {
        return MOEntryType::insertBuiltInEntryTypeForName(QString::fromLatin1(name), *context);
    }

    MOItem *catalogueItem(const char *price, const char *costPrice = nullptr, MOCurrency *itemCurrency = nullptr)
    {
        auto *item = insert<MOItem>();
        item->setTitle(QStringLiteral("Article"));
        item->setPrice(price ? std::optional<Decimal>(dec(price)) : std::nullopt);
        item->setCostPrice(costPrice ? std::optional<Decimal>(dec(costPrice)) : std::nullopt);
        item->setCurrency(itemCurrency ? itemCurrency : currency);
        return item;
    }

    void stockUp(MOItem *item, const char *quantity)
    {
        auto *stock = insert<MOStock>();
        stock->setItem(item);
        stock->setQuantity(dec(quantity));
    }

    // A line of the item with the quantity; priced unless `price` is null.
    MOLineItem *itemLine(MOEntry *entry, MOItem *item, const char *quantity, const char *price = "10")
    {
        MOLineItem *added = line(entry, MOLineItem::kItem, quantity, price);
        added->setItem(item);
        return added;
    }

    // A document that passes the prognosis: layout, client and one priced line.
    MOEntry *finalizable(MOEntryType *type)
    {
        MOEntry *entry = document(type);
        entry->setLayout(layout);
        line(entry, MOLineItem::kItem, "1", "10");
        return entry;
    }

    // The reason of the generic exception the operation raises.
    QString raisedBy(const std::function<void()> &operation)
    {
        try {
            operation();
        } catch (const GenericException &exception) {
            return exception.reason();
        }
        return QStringLiteral("(nothing raised)");
    }

    qsizetype countOf(const char *entityName)
    {
        return context->countForFetchRequest(FetchRequest(QString::fromLatin1(entityName)));
    }

    MOLayout *layout = nullptr;
};
