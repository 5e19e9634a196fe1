#include "Model/ModelFixture.h"

#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOPayment.h"
#include "Model/Parameters/ContextParameters.h"

using MOBaseTest = ModelTest;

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

    currency->setLocale(QStringLiteral("de_CH"));
    currency->setRounding(Decimal::fromString(u"0.05"));
    payment->setAmount(Decimal(-3));
    EXPECT_EQ(payment->valueForKey(QStringLiteral("amountAsCurrency")).toString().remove(QChar(0x2019)),
              QStringLiteral("CHF-3.00"));
}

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
