/*
 * Checks that the object model's entities map onto C++ classes, and that the typed accessors store
 * and read values correctly. The first test walks every entity description. It requires a
 * registered factory for each named class, then inserts each concrete entity and checks its
 * dynamic type and identifier. The second test writes values and relations through typed setters,
 * saves, reopens and reads them back, then clears some of them and repeats the round trip. Both
 * tests use the ModelTest fixture's context together with its insert, save, open and only helpers.
 */
#include "Model/ModelFixture.h"

#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOPayment.h"
#include "Model/Entities/MOUnit.h"
#include "Platform/ObjectStore/ObjectClassRegistry.h"

#include <typeinfo>

using EntityClassesTest = ModelTest;

TEST_F(EntityClassesTest, EveryEntity_IsMadeAsItsRegisteredClass)
{
    // The factory checks in the loop depend on this registration having run first.
    AmbrelModel::registerClasses();
    const ManagedObjectModelPtr model = AmbrelModel::currentModel();
    int concrete = 0;
    for (const EntityDescription *entity : model->entities()) {
        // Abstract entities that have a class name still need a factory, which is why this check
        // comes before the abstract skip.
        if (!entity->className().isEmpty()) {
            EXPECT_NE(ObjectClassRegistry::factory(entity->className()), nullptr) << entity->className().toStdString();
        }
        if (entity->isAbstract())
            continue;
        ++concrete;
        // Only concrete entities are inserted by name, and each insert must yield an object.
        ManagedObject *object = context->insertNewObject(entity->name());
        ASSERT_NE(object, nullptr) << entity->name().toStdString();
        // An entity without a class of its own (EntryLink) is an MOBase, like every stored object.
        const QString className = entity->className().isEmpty() ? QStringLiteral("MOBase") : entity->className();
        // The expected name is the Itanium ABI form for a class at global scope: the name's length
        // followed by the name. For example, MOBase must read 6MOBase. A wrong subclass or a
        // namespaced class fails here.
        EXPECT_EQ(QString::fromLatin1(typeid(*object).name()), QString::number(className.size()) + className)
            << entity->name().toStdString();
        auto *base = dynamic_cast<MOBase *>(object);
        ASSERT_NE(base, nullptr) << entity->name().toStdString();
        // Each inserted object's identifier ends in '@' plus its entity name, for example
        // '@EntryLink'.
        EXPECT_TRUE(base->uniqueID().endsWith(QLatin1Char('@') + entity->name()));
    }
    // Pins the number of concrete entities, so adding an entity to the model or removing one also
    // means changing this count.
    EXPECT_EQ(concrete, 28);
    // Saving at the end puts every freshly inserted entity through the store with nothing but its
    // default values.
    save();
}

TEST_F(EntityClassesTest, TypedAccessors_RoundTripEveryKindThroughTheStore)
{
    // A fixed UTC moment, so the read-back comparison does not depend on the local time zone.
    const QDateTime sent(QDate(2024, 3, 31), QTime(12, 30), Qt::UTC);
    auto *client = insert<MOClient>();
    auto *currency = insert<MOCurrency>();
    auto *entry = insert<MOEntry>();
    auto *unit = insert<MOUnit>();
    auto *first = insert<MOLineItem>();
    auto *second = insert<MOLineItem>();
    auto *payment = insert<MOPayment>();

    // Defaults as the model gives them; "none" where the model has no default.
    EXPECT_EQ(entry->status(), 0);
    EXPECT_EQ(entry->discountRate(), Decimal(0));
    EXPECT_FALSE(entry->currencyRate().has_value());
    EXPECT_FALSE(client->dueDays().has_value());
    EXPECT_EQ(currency->exchange(), Decimal(1));
    EXPECT_EQ(unit->maxScale(), 7);

    entry->setNr(QStringLiteral("R-0001"));
    entry->setStatus(2);
    entry->setSentDate(sent);
    entry->setCurrencyRate(Decimal::fromString(u"1.0825"));
    entry->setCalculatesWithTax(true);
    // Zero is set on purpose: an optional number must keep 0 apart from none through the store, as
    // the read-back checks.
    entry->setCounterValue(0);
    entry->setClient(client);
    entry->setCurrency(currency);
    entry->addToLineItems(first);
    entry->addToLineItems(second);
    entry->addToPayments(payment);
    // The same zero-versus-none distinction, checked on the entry's client.
    client->setDueDays(0);
    first->setPrice(Decimal::fromString(u"99.99"));
    first->setUnit1(unit);
    // Saving and reopening makes every read below come back through the store.
    save();
    open();

    auto *read = only<MOEntry>();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->nr(), QStringLiteral("R-0001"));
    EXPECT_EQ(read->status(), 2);
    EXPECT_EQ(read->sentDate(), sent);
    EXPECT_EQ(read->currencyRate(), Decimal::fromString(u"1.0825"));
    EXPECT_TRUE(read->calculatesWithTax());
    EXPECT_EQ(read->counterValue(), std::optional<int>(0)) << "zero is a value, not none";
    EXPECT_FALSE(read->dueDate().isValid());
    EXPECT_TRUE(read->subject().isNull());
    ASSERT_NE(read->client(), nullptr);
    EXPECT_EQ(read->client()->dueDays(), std::optional<int>(0));
    // The inverse sides come back from the store too: the client and the currency each list
    // exactly this one entry.
    EXPECT_EQ(read->client()->entries(), QList<MOEntry *> { read });
    EXPECT_EQ(read->currency()->entries(), QList<MOEntry *> { read });
    EXPECT_EQ(read->lineItems().size(), 2);
    EXPECT_EQ(read->payments().size(), 1);
    // Picks the priced item without relying on the to-many order after reopening; the unpriced
    // item's price() tests false.
    MOLineItem *priced = read->lineItems().first()->price() ? read->lineItems().first() : read->lineItems().last();
    EXPECT_EQ(priced->price(), Decimal::fromString(u"99.99"));
    // unit1 and lineItems1 are inverses, so the unit lists only this item.
    EXPECT_EQ(priced->unit1()->lineItems1(), QList<MOLineItem *> { priced });

    // Clearing: a to-one to null, a to-many element removed, an optional value to none.
    read->setClient(nullptr);
    read->removeFromLineItems(priced);
    read->setCurrencyRate(std::nullopt);
    read->setNr(QString());
    // Removing the item from the to-many clears its to-one entry at once, before any save.
    EXPECT_EQ(priced->entry(), nullptr);
    save();
    open();
    read = only<MOEntry>();
    EXPECT_EQ(read->client(), nullptr);
    EXPECT_EQ(read->lineItems().size(), 1);
    EXPECT_FALSE(read->currencyRate().has_value());
    // Setting a null string clears the attribute, and it reads back null rather than empty.
    EXPECT_TRUE(read->nr().isNull());
}
