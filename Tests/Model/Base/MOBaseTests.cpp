/*
 * Tests MOBase behaviour shared by entities: a formatted currency key that follows the database's
 * default currency, the shape of validation errors, and typed getters that agree with valueForKey
 * on faults, deleted objects and keys the class answers itself.
 */
#include "Model/ModelFixture.h"

#include "Model/Entities/MOAddress.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOPayment.h"
#include "Model/Parameters/ContextParameters.h"

using MOBaseTest = ModelTest;

// amountAsCurrency formats amount using the currency stored as the "INDefaultCurrency" context
// parameter; it reads as invalid until that parameter is set, and it depends only on amount.
TEST_F(MOBaseTest, CurrencyKey_UsesTheDefaultCurrencyOfTheDatabase)
{
    auto *payment = insert<MOPayment>();
    payment->setAmount(Decimal::fromString(u"1234.5"));
    EXPECT_FALSE(payment->valueForKey(QStringLiteral("amountAsCurrency")).isValid()) << "no default currency yet";

    auto *currency = insert<MOCurrency>();
    currency->setLocale(QStringLiteral("en_US"));
    currency->setRounding(Decimal::fromString(u"0.01"));
    ContextParameters::setParameterObjectValue(*context, currency->toVariant(), QStringLiteral("INDefaultCurrency"));
    EXPECT_EQ(payment->valueForKey(QStringLiteral("amountAsCurrency")), QStringLiteral("$1,234.50"));
    EXPECT_EQ(payment->keyPathsForValuesAffectingValueForKey(QStringLiteral("amountAsCurrency")),
              QSet<QString> { QStringLiteral("amount") });

    // Changing the same currency object's locale and rounding changes the next formatted result,
    // so the key reads the currency when asked; U+2019, which de_CH formatting may use as a
    // separator, is removed so the comparison does not depend on it.
    currency->setLocale(QStringLiteral("de_CH"));
    currency->setRounding(Decimal::fromString(u"0.05"));
    payment->setAmount(Decimal(-3));
    EXPECT_EQ(payment->valueForKey(QStringLiteral("amountAsCurrency")).toString().remove(QChar(0x2019)),
              QStringLiteral("CHF-3.00"));
}

// The error carries the fixed domain, code 0 and a userInfo holding only the description; an empty
// description leaves userInfo empty. A new payment can be deleted even with no error pointer
// given.
TEST_F(MOBaseTest, ValidationError_HasTheDomainCodeAndOnlyTheDescription)
{
    const Error error = MOBase::validationErrorWithLocalizedDescription(QStringLiteral("In use."));
    EXPECT_EQ(error.domain(), QStringLiteral("MOValidationErrorDomain"));
    EXPECT_EQ(error.code(), 0);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("In use."));
    EXPECT_EQ(error.userInfo(), (QVariantMap { { Error::kDescriptionKey, QStringLiteral("In use.") } }));
    EXPECT_TRUE(MOBase::validationErrorWithLocalizedDescription(QString()).userInfo().isEmpty());
    EXPECT_TRUE(insert<MOPayment>()->canDelete(nullptr));
}

// The typed getters read a stored value in its slot: a fault is read from the store first, a saved
// deletion answers its last values, and a key the class reads itself still goes through the class.
TEST_F(MOBaseTest, TypedGetters_AnswerWhatValueForKeyAnswers_FaultOrNot)
{
    // The values cover string, decimal, bool, date and integer slots, so each kind of typed getter
    // is read back.
    auto *line = insert<MOLineItem>();
    line->setItemNr(QStringLiteral("A-7"));
    line->setQuantity1(Decimal::fromString(u"2.5"));
    line->setUsesSecondQuantity(true);
    line->setActionDate(QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC));
    line->setSubtype(3);
    auto *address = insert<MOAddress>();
    address->setStreetNr(QStringLiteral("Hauptstraße 1"));
    save();
    const ManagedObjectID lineID = line->objectID();
    const ManagedObjectID addressID = address->objectID();
    open();

    // quantity2 was never set, so its getter answers std::nullopt rather than a zero.
    const auto check = [](const MOLineItem &line) {
        EXPECT_EQ(line.itemNr(), QStringLiteral("A-7"));
        EXPECT_EQ(line.quantity1(), Decimal::fromString(u"2.5"));
        EXPECT_TRUE(line.usesSecondQuantity());
        EXPECT_EQ(line.actionDate(), QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC));
        EXPECT_EQ(line.subtype(), 3);
        EXPECT_EQ(line.quantity2(), std::nullopt);
    };
    auto *fault = dynamic_cast<MOLineItem *>(context->objectWithID(lineID));
    ASSERT_TRUE(fault);
    ASSERT_TRUE(fault->isFault());
    // Reading through the typed getters fires the fault, which is checked right after.
    check(*fault);
    EXPECT_FALSE(fault->isFault());

    auto *stored = dynamic_cast<MOAddress *>(context->objectWithID(addressID));
    ASSERT_TRUE(stored);
    // The address has no label, so label() answers its fallback, the street and number;
    // valueForKey gives the same because it goes through the class.
    EXPECT_EQ(stored->label(), stored->streetNr()) << "no label: the class answers its fallback";
    EXPECT_EQ(stored->valueForKey(QStringLiteral("label")), stored->label());

    // Once deleted and saved the object is no longer valid, yet the getters still answer the
    // values it last held.
    context->deleteObject(fault);
    save();
    EXPECT_FALSE(fault->isValid());
    check(*fault);
}
