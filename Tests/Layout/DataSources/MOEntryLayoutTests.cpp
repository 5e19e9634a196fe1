#include "Layout/DataSources/MOEntryLayout.h"
#include "Layout/Records/MOLayoutContent.h"
#include "Model/AmbrelModel.h"
#include "Model/Entities/MOAddress.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientContact.h"
#include "Model/Entities/MOClientGroup.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOItemGroup.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOPayment.h"
#include "Model/Entities/MOStoreOwner.h"
#include "Model/Entities/MOTaxGroup.h"
#include "Model/Entities/MOTaxRule.h"
#include "Model/Parameters/ContextParameters.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

#include "Layout/LayoutTestSupport.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace LayoutTestSupport;

namespace {

Decimal dec(const char *text)
{
    return Decimal::fromString(QString::fromLatin1(text));
}

// A new database as the application makes one: a package on disk with its store, the firm, a currency,
// the taxable client group with a 19 % tax, the default item group, the "Default" layout and an invoice
// type using it; then an invoice for a client with one part payment.
class DefaultLayoutInvoiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QString package = m_dir.filePath(QStringLiteral("Shop.ambreldb3"));
        ASSERT_TRUE(QDir().mkpath(package + QStringLiteral("/Database/device")));
        Error error;
        ASSERT_TRUE(AmbrelModel::currentModel(&error)) << error.toString().toStdString();
        m_coordinator = std::make_shared<PersistentStoreCoordinator>(AmbrelModel::currentModel());
        ASSERT_TRUE(m_coordinator->addPersistentStore(package + QStringLiteral("/Database/device/Ambrel.db"), &error));
        context = std::make_unique<ManagedObjectContext>();
        context->setPersistentStoreCoordinator(m_coordinator);
        createDatabaseContent();
        createInvoice();
        ASSERT_TRUE(context->save(&error)) << error.toString().toStdString();
    }

    template<class T> T *insert() { return context->insertNewObject<T>(QString::fromLatin1(T::kEntityName)); }
    void setParameter(const QVariant &value, const char *name)
    {
        ContextParameters::setParameterObjectValue(*context, value, QString::fromLatin1(name));
    }

    void createDatabaseContent()
    {
        auto *me = insert<MOStoreOwner>();
        me->setCompany(QStringLiteral("Harbour Lane Studio"));
        me->setFirstName(QStringLiteral("Mara"));
        me->setLastName(QStringLiteral("Lindqvist"));
        me->setStreet_nr(QStringLiteral("Hafenstraße 14"));
        me->setZip(QStringLiteral("20457"));
        me->setCity(QStringLiteral("Hamburg"));

        currency = insert<MOCurrency>();
        currency->setCode(QStringLiteral("EUR"));
        currency->setLocale(QStringLiteral("de_DE"));
        currency->setRounding(dec("0.01"));
        setParameter(KeyValue::fromObject(currency), "INDefaultCurrency");

        taxable = MOClientGroup::insertClientGroupInManagedObjectContext(*context);
        taxable->setName(QStringLiteral("Taxable"));
        MOTaxGroup *vat = MOTaxGroup::insertTaxGroupInManagedObjectContext(*context);
        vat->setName(QStringLiteral("VAT"));
        MOTaxRule *rule = vat->taxRuleForClientGroup(taxable);
        rule->setTax1Mode(0);
        rule->setTax1Name(QStringLiteral("VAT"));
        rule->setTax1Rate(dec("19"));
        itemGroup = MOItemGroup::insertItemGroupInManagedObjectContext(*context);
        itemGroup->setTaxGroup(vat);

        Error error;
        layout = MOLayoutContent::insertNewLayoutFromBundle(QStringLiteral("Default"), *context, &error);
        ASSERT_TRUE(layout) << error.toString().toStdString();
        invoiceType = MOEntryType::insertEntryType(*context, false);
        invoiceType->setTypeName(QStringLiteral("Invoice"));
        invoiceType->setLabel(QStringLiteral("Invoice"));
        invoiceType->setBalanceType(1);
        invoiceType->setLayout(layout);
        setParameter(QStringLiteral("<t><recipient/><_new.line_/><streetNr/><_new.line_/><zip/> <city/></t>"),
                     "INDefaultAddressFormat");
        setParameter(QStringLiteral("DE02120300000000202051"), "INBankIBAN");
        setParameter(QStringLiteral("BYLADEM1001"), "INBankBIC");
    }

    void createInvoice()
    {
        auto *client = insert<MOClient>();
        client->setNr(QStringLiteral("K-1042"));
        client->setCompany(QStringLiteral("Fernwood Bakery GmbH"));
        client->setIsCompany(true);
        client->setClientGroup(taxable);
        auto *contact = insert<MOClientContact>();
        contact->setFirstName(QStringLiteral("Jonas"));
        contact->setLastName(QStringLiteral("Weber"));
        contact->setClient(client);
        auto *address = insert<MOAddress>();
        address->setRecipient(QStringLiteral("Fernwood Bakery GmbH"));
        address->setStreetNr(QStringLiteral("Mühlenweg 7"));
        address->setZip(QStringLiteral("22085"));
        address->setCity(QStringLiteral("Hamburg"));
        address->setClient(client);

        invoice = insert<MOEntry>();
        invoice->setEntryType(invoiceType);
        invoice->setLayout(invoiceType->layout());
        invoice->setCurrency(currency);
        invoice->setClient(client);
        invoice->setContact(contact);
        invoice->setAddress(address);
        invoice->setNr(QStringLiteral("RE-2024-0117"));
        invoice->setEntryDate(QDateTime(QDate(2024, 3, 14), QTime(0, 0)));
        invoice->setSentDate(QDateTime(QDate(2024, 3, 14), QTime(0, 0)));
        const struct
        {
            const char *title;
            const char *quantity;
            const char *price;
        } lines[] = { { "Discovery workshop", "8", "95" }, { "Wireframes", "12", "80" } };
        for (const auto &l : lines) {
            auto *item = insert<MOLineItem>();
            item->setType(QStringLiteral("Item"));
            item->setOrder(int(invoice->lineItems().size()));
            item->setTitle(QString::fromLatin1(l.title));
            item->setQuantity1(dec(l.quantity));
            item->setPrice(dec(l.price));
            item->setItemGroup(itemGroup);
            invoice->addToLineItems(item);
        }
        auto *paid = insert<MOPayment>();
        paid->setAmount(dec("500"));
        paid->setPaymentDate(QDateTime(QDate(2024, 3, 20), QTime(0, 0)));
        invoice->addToPayments(paid);
    }

    QByteArray render()
    {
        Error error;
        const QByteArray pdf = MOEntryLayout::PDFDocumentUsingLayout(*invoice, nullptr, &error,
                                                                     QDateTime(QDate(2024, 3, 21), QTime(9, 0)));
        EXPECT_FALSE(pdf.isEmpty()) << error.toString().toStdString();
        return pdf;
    }

    std::unique_ptr<ManagedObjectContext> context;
    MOCurrency *currency = nullptr;
    MOClientGroup *taxable = nullptr;
    MOItemGroup *itemGroup = nullptr;
    MOLayout *layout = nullptr;
    MOEntryType *invoiceType = nullptr;
    MOEntry *invoice = nullptr;

private:
    QTemporaryDir m_dir;
    std::shared_ptr<PersistentStoreCoordinator> m_coordinator;
};

} // namespace

TEST_F(DefaultLayoutInvoiceTest, Rendered_ReadsBackWithItsFiguresAndPaymentCode)
{
    // 8 × 95 + 12 × 80 = 1,720.00 net; 19 % VAT 326.80; 2,046.80 gross; 500 paid; 1,546.80 open.
    ASSERT_EQ(invoice->gross(), dec("2046.80"));
    const QByteArray pdf = render();
    EXPECT_TRUE(qpdfCheckPasses(pdf));

    const QString text = textOf(pdf).simplified();
    for (const char *expected :
         { "Invoice RE-2024-0117", "Fernwood Bakery GmbH", "Mühlenweg 7", "K-1042", "Harbour Lane Studio",
           "Discovery workshop", "1.720,00", "326,80", "2.046,80", "500,00", "1.546,80" }) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    }
    EXPECT_FALSE(text.contains(QStringLiteral("error"), Qt::CaseInsensitive)) << text.toStdString();

    // The code asks for the open balance the page prints, to the firm's account.
    EXPECT_EQ(decodedQRCodesOfFirstPage(pdf),
              QStringLiteral("bank://singlepaymentsepa?name=Harbour%20Lane%20Studio&iban=DE02120300000000202051"
                             "&bic=BYLADEM1001&amount=1546%2C8&currency=EUR&reason1=RE-2024-0117&reason2="));
}

TEST_F(DefaultLayoutInvoiceTest, WithoutBankAccount_NoPaymentCode)
{
    ContextParameters::setParameterObjectValue(*context, QVariant(), QStringLiteral("INBankIBAN"));
    ContextParameters::setParameterObjectValue(*context, QVariant(), QStringLiteral("INBankBIC"));
    const QByteArray pdf = render();
    EXPECT_TRUE(qpdfCheckPasses(pdf));
    EXPECT_TRUE(textOf(pdf).contains(QStringLiteral("1.546,80")));
    EXPECT_TRUE(decodedQRCodesOfFirstPage(pdf).isEmpty());
}
