/*
 * Exercises the document-type entity in the fixture's context: new and built-in types, the payment
 * conditions that join them to payment types, lookups by type name and label, refusals of deletion
 * with their messages, and the layout fallback. FigureModelTest supplies the context and helpers
 * such as entry, insert and save, and most tests only insert objects before checking. Tests that
 * end with save also require the inserted graph to pass the store's checks, so a type that is
 * built wrongly fails there even when its getters look right.
 */
#include "Model/FigureEntryFixture.h"

#include "Model/Entities/MOLayout.h"
#include "Model/Entities/MOPayment.h"
#include "Model/Entities/MOPaymentCondition.h"
#include "Model/Entities/MOPaymentType.h"

namespace {

using MOEntryTypeTest = FigureModelTest;

// A new type's counter starts at 1, and its number format is a template with a four-digit counter.
// Each type gets a non-empty attribute context of its own, so two fresh types do not share one.
TEST_F(MOEntryTypeTest, NewType_CountsFromOneWithFourDigitsAndFieldsOfItsOwn)
{
    // The bool argument becomes isAttachable, as the check on the second type shows.
    MOEntryType *first = MOEntryType::insertEntryType(*context, false);
    MOEntryType *second = MOEntryType::insertEntryType(*context, true);
    EXPECT_EQ(first->counter(), 1);
    EXPECT_EQ(first->numberFormat(), QStringLiteral("<t><counter_4>counter</counter_4></t>"));
    EXPECT_FALSE(first->attributeContext().isEmpty());
    EXPECT_NE(first->attributeContext(), second->attributeContext());
    EXPECT_TRUE(second->isAttachable());
    // Saving proves that freshly made types, attachable or not, are valid as stored.
    save();
}

// Every pair of a payment type and a document type that is not attachable has one condition, whichever
// of the two came first; attachable types have none.
TEST_F(MOEntryTypeTest, PaymentConditions_StayCompleteInBothDirections)
{
    // Types are made both before and after the payment types, so conditions must appear when a
    // payment type joins existing types and when a type joins existing payment types.
    MOEntryType *invoice = MOEntryType::insertEntryType(*context, false);
    MOEntryType *reminder = MOEntryType::insertEntryType(*context, true);
    QList<MOPaymentType *> paymentTypes;
    for (int i = 0; i < 3; ++i)
        paymentTypes.append(MOPaymentType::insertPaymentType(*context));
    MOEntryType *estimate = MOEntryType::insertEntryType(*context, false);
    MOEntryType *attachment = MOEntryType::insertEntryType(*context, true);

    // With three payment types, each non-attachable type holds one condition per payment type,
    // here 3, and each attachable type holds 0.
    EXPECT_EQ(estimate->paymentConditions().size(), 3);
    EXPECT_EQ(invoice->paymentConditions().size(), 3);
    EXPECT_TRUE(reminder->paymentConditions().isEmpty());
    EXPECT_TRUE(attachment->paymentConditions().isEmpty());
    for (MOPaymentType *paymentType : paymentTypes) {
        // Each payment type gets two conditions, for invoice and estimate; reminder and attachment
        // add none.
        EXPECT_EQ(paymentType->paymentConditions().size(), 2);
        for (MOEntryType *type : { invoice, estimate }) {
            MOPaymentCondition *condition = paymentType->paymentConditionForEntryType(type);
            // ASSERT ends the test on null, so the dereferences below never see a null condition.
            ASSERT_NE(condition, nullptr);
            EXPECT_EQ(condition->entryType(), type);
            EXPECT_EQ(condition->paymentType(), paymentType);
        }
        EXPECT_EQ(paymentType->paymentConditionForEntryType(reminder), nullptr);
    }
    save();
}

// Lookups return a type only on an exact, case-sensitive match of the whole string.
TEST_F(MOEntryTypeTest, LookUps_MatchTypeNameAndLabelExactly)
{
    MOEntryType *invoice = MOEntryType::insertEntryType(*context, false);
    invoice->setTypeName(QStringLiteral("Invoice"));
    invoice->setLabel(QStringLiteral("Invoice"));
    MOEntryType *second = MOEntryType::insertEntryType(*context, false);
    second->setTypeName(QStringLiteral("Invoice"));
    second->setLabel(QStringLiteral("Bill"));

    // Both types carry the type name "Invoice" and the lookup yields second, inserted later; only
    // invoice has the label "Invoice", so the label lookup finds it.
    EXPECT_EQ(MOEntryType::entryTypeForTypeName(QStringLiteral("Invoice"), *context), second) << "the last one";
    EXPECT_EQ(MOEntryType::entryTypeForLabel(QStringLiteral("Invoice"), *context), invoice);
    // Wildcards and a different case each find nothing, so neither lookup reads its argument as a
    // pattern.
    for (const char *pattern : { "*", "Inv*", "Invoic?", "invoice" }) {
        EXPECT_EQ(MOEntryType::entryTypeForTypeName(QString::fromLatin1(pattern), *context), nullptr) << pattern;
        EXPECT_EQ(MOEntryType::entryTypeForLabel(QString::fromLatin1(pattern), *context), nullptr) << pattern;
    }
}

TEST_F(MOEntryTypeTest, Deletion_IsRefusedWhileDocumentsOrSharingTypesUseIt)
{
    MOEntryType *invoice = MOEntryType::insertEntryType(*context, false);
    Error error;
    EXPECT_TRUE(invoice->canDelete(&error));

    // One document of this type is enough to block deletion.
    entry(invoice);
    EXPECT_FALSE(invoice->canDelete(&error));
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Can not delete document type with assigned documents"));
    EXPECT_EQ(error.domain(), Error::kValidationDomain);

    MOEntryType *source = MOEntryType::insertEntryType(*context, false);
    // Once invoice takes its counter from source, source is in use even without documents of its
    // own.
    invoice->setCounterSource(source);
    // A fresh error keeps the earlier message from satisfying the next check.
    error = Error();
    EXPECT_FALSE(source->canDelete(&error));
    EXPECT_EQ(error.localizedDescription(),
              QStringLiteral("Can not delete document type whose counter other document types use"));
    invoice->setCounterSource(nullptr);
    // With no type pointing at it, source can be deleted again; a null error pointer is accepted
    // when only the result matters.
    EXPECT_TRUE(source->canDelete(nullptr));
}

TEST_F(MOEntryTypeTest, Layout_FallsBackToTheLastLayoutForStandaloneDocuments)
{
    MOEntryType *standalone = MOEntryType::insertEntryType(*context, false);
    MOEntryType *attachable = MOEntryType::insertEntryType(*context, true);
    // No layout exists yet, so the fallback has nothing to return.
    EXPECT_EQ(standalone->layout(), nullptr);

    QList<MOLayout *> layouts;
    // Two "Entry" layouts, then one each for "Attachment" and "EntriesReport"; the fallback picks
    // layouts[1], the last "Entry" one, and ignores the other scopes.
    for (const char *scope : { "Entry", "Entry", "Attachment", "EntriesReport" }) {
        auto *layout = insert<MOLayout>();
        layout->setScope(QString::fromLatin1(scope));
        layouts.append(layout);
    }
    EXPECT_EQ(standalone->layout(), layouts[1]);
    // The fallback does not switch to the "Attachment" layout for attachable types.
    EXPECT_EQ(attachable->layout(), layouts[1]) << "also for attachable types";
    // Key-value access under "layout" yields the same fallback as the getter.
    EXPECT_EQ(ManagedObject::fromVariant(attachable->valueForKey(QStringLiteral("layout"))), layouts[1]);
    standalone->setLayout(layouts[0]);
    EXPECT_EQ(standalone->layout(), layouts[0]);

    // layoutsPredicate filters by scope: attachable types accept "Attachment" and refuse "Entry",
    // and standalone types accept "Entry".
    EXPECT_TRUE(attachable->layoutsPredicate()->evaluate(layouts[2]));
    EXPECT_FALSE(attachable->layoutsPredicate()->evaluate(layouts[0]));
    EXPECT_TRUE(standalone->layoutsPredicate()->evaluate(layouts[0]));
    EXPECT_EQ(attachable->imageName(), QStringLiteral("attachment-16"));
    EXPECT_EQ(standalone->imageName(), QStringLiteral("archives"));
}

TEST_F(MOEntryTypeTest, PreferredPaymentType_IsItsOwnElseTheDefault)
{
    MOEntryType *type = MOEntryType::insertEntryType(*context, false);
    // No payment type exists at all, so there is nothing to prefer.
    EXPECT_EQ(type->preferredPaymentType(), nullptr);
    MOPaymentType *cash = MOPaymentType::insertPaymentType(*context);
    MOPaymentType *card = MOPaymentType::insertPaymentType(*context);
    // The order of these two isDefault calls matters: asking card first makes card the default,
    // and swapping them would make cash the default and break the preferredPaymentType check.
    EXPECT_TRUE(card->isDefault()) << "the first asked in a database without one";
    EXPECT_FALSE(cash->isDefault());
    EXPECT_EQ(type->preferredPaymentType(), card);
    // The type's own payment type wins over the default.
    type->setPaymentType(cash);
    EXPECT_EQ(ManagedObject::fromVariant(type->valueForKey(QStringLiteral("preferredPaymentType"))), cash);
    cash->setIsDefault(false);
    EXPECT_EQ(MOPaymentType::defaultPaymentType(*context), card);
    // Setting cash's flag makes defaultPaymentType return cash instead of card.
    cash->setIsDefault(true);
    EXPECT_EQ(MOPaymentType::defaultPaymentType(*context), cash);
}

// canDelete reports one reason at a time, in a fixed order: payments, then documents, then
// document types.
TEST_F(MOEntryTypeTest, PaymentTypeDeletion_IsRefusedInOrder)
{
    MOPaymentType *cash = MOPaymentType::insertPaymentType(*context);
    EXPECT_TRUE(cash->canDelete(nullptr));
    MOEntryType *type = MOEntryType::insertEntryType(*context, false);
    type->setPaymentType(cash);
    FigureEntry *document = entry(type);
    document->setPaymentType(cash);
    insert<MOPayment>()->setPaymentType(cash);

    // The messages are listed in the order canDelete reports them; each pass removes the reason it
    // just saw.
    const char *const messages[] = { "Please delete all assigned payments before deleting this payment",
                                     "This is the preferred payment for some documents.",
                                     "This is the preferred payment for some document types." };
    for (const char *message : messages) {
        Error error;
        EXPECT_FALSE(cash->canDelete(&error));
        EXPECT_EQ(error.localizedDescription(), QString::fromLatin1(message));
        // Take away the reason just reported; the next one shows.
        if (!cash->payments().isEmpty())
            cash->payments().first()->setPaymentType(nullptr);
        else if (!cash->entries().isEmpty())
            document->setPaymentType(nullptr);
        else
            type->setPaymentType(nullptr);
    }
    // With all three uses gone, deletion is allowed.
    EXPECT_TRUE(cash->canDelete(nullptr));
}

// The built-in types carry fixed rules; their labels come from the "Internal" table, so "CreditNote" reads
// as two words.
TEST_F(MOEntryTypeTest, BuiltInTypes_GetTheirFixedRulesAndLabels)
{
    // One payment type exists first, so each non-attachable built-in type gets exactly one
    // condition, as the table check expects.
    MOPaymentType::insertPaymentType(*context);
    struct Case
    {
        const char *name;
        const char *label;
        int balanceType;
        int stockModifier;
        bool attachable;
        bool usesCostPrices;
    };
    // Each row holds the name passed in, the expected label, then balance type, stock modifier,
    // attachable and cost-price flags compared as stored.
    const Case cases[] = {
        { "Invoice", "Invoice", 1, -1, false, false },
        { "Estimate", "Estimate", 0, 0, false, false },
        { "DeliveryNote", "Delivery Note", 0, 0, false, false },
        { "CreditNote", "Credit Note", -1, 1, false, false },
        { "OrderConfirmation", "Order Confirmation", 0, 0, false, true },
        { "Reminder", "Reminder", 0, 0, true, false },
    };
    // All built-ins go into one context, yet each counter starts at 1, so counters are kept per
    // type.
    for (const Case &expected : cases) {
        SCOPED_TRACE(expected.name);
        MOEntryType *type = MOEntryType::insertBuiltInEntryTypeForName(QString::fromLatin1(expected.name), *context);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->typeName(), QString::fromLatin1(expected.name));
        EXPECT_EQ(type->label(), QString::fromLatin1(expected.label));
        EXPECT_TRUE(type->isBuiltIn());
        EXPECT_EQ(type->balanceType(), expected.balanceType);
        EXPECT_EQ(type->stockModifier(), expected.stockModifier);
        EXPECT_EQ(type->isAttachable(), expected.attachable);
        // For every built-in, sidebar visibility is the inverse of the attachable flag.
        EXPECT_EQ(type->showsInSidebar(), !expected.attachable);
        EXPECT_EQ(type->usesCostPrices(), expected.usesCostPrices);
        EXPECT_EQ(type->paymentConditions().size(), expected.attachable ? 0 : 1);
        EXPECT_EQ(type->counter(), 1);
    }
    save();
}

// Only exact built-in names are recognised: empty, unknown, lower case, trailing space and
// wildcard all give null.
TEST_F(MOEntryTypeTest, BuiltInTypes_OtherNamesInsertNothing)
{
    for (const char *name : { "", "Quote", "invoice", "Invoice ", "*" })
        EXPECT_EQ(MOEntryType::insertBuiltInEntryTypeForName(QString::fromLatin1(name), *context), nullptr) << name;
    // A refused name must not leave a half-made type or any other object in the context.
    EXPECT_TRUE(context->insertedObjects().isEmpty());
}

} // namespace
