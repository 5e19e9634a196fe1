/*
 * Fills the data source for printing one document. It sets the values (entry, client, contact,
 * project, the open balance of the listed payments, the payee's bank account). It then adds rows
 * in a fixed order: Lead, ordinary lines, Discount, NetTotal, additional costs, taxes, payments
 * with their totals, OpenBalance, RequiredPayment, EndNote. Lines, taxes and payments come from
 * dataEntry(), which may be the source document. The identity, parties and default formatter come
 * from the entry itself. The payment filter is read when constructed, through setupDefaults.
 */
#include "Layout/DataSources/INEntryLayoutSource.h"

#include "Additions/DateAdditions.h"
#include "Layout/DataSources/ILDataSource.h"
#include "Layout/DataSources/ReportGroups.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientContact.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOPayment.h"
#include "Model/Entities/MOProject.h"
#include "Model/Entities/MOStoreOwner.h"
#include "Model/Entities/MOTaxGroup.h"
#include "Model/Entities/MOTaxRule.h"
#include "Model/Parameters/ContextParameters.h"
#include "Platform/Core/Assert.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/KeyValue/ValueComparison.h"

#include <algorithm>

// Names of the context parameters read for the payment filter and the payee's account.
const QString INEntryLayoutSource::kFilterPaymentsParameter = QStringLiteral("INFilterPayments");
const QString INEntryLayoutSource::kBankAccountOwnerParameter = QStringLiteral("INBankAccountOwner");
const QString INEntryLayoutSource::kBankAccountNrParameter = QStringLiteral("INBankAccountNr");
const QString INEntryLayoutSource::kBankCodeParameter = QStringLiteral("INBankCode");
const QString INEntryLayoutSource::kBankIBANParameter = QStringLiteral("INBankIBAN");
const QString INEntryLayoutSource::kBankBICParameter = QStringLiteral("INBankBIC");

namespace {

// The line type that puts a line after NetTotal instead of before it.
const QString kAdditionalCost = QStringLiteral("AdditionalCost");

// What the rows of a document reach: each line's item, units and tax group (its amounts and taxes), each
// payment's type.
const QStringList kRowKeyPaths { QStringLiteral("lineItems.item"),       QStringLiteral("lineItems.unit1"),
                                 QStringLiteral("lineItems.unit2"),      QStringLiteral("lineItems.unit3"),
                                 QStringLiteral("lineItems.itemGroup.taxGroup"), QStringLiteral("payments.paymentType") };

// A null object gives an invalid QVariant, so addValue leaves its key out; a document without a
// project has no "project".
QVariant object(KeyValueCoding *object)
{
    return object ? KeyValue::fromObject(object) : QVariant();
}

QVariant decimal(const Decimal &value)
{
    return QVariant::fromValue(value);
}

} // namespace

INEntryLayoutSource::INEntryLayoutSource(MOEntry &entry)
    : INDataSourceProvider(*entry.managedObjectContext())
    , m_entry(&entry)
{
    setupDefaults();
}

void INEntryLayoutSource::setupDefaults()
{
    // An unset parameter answers an invalid QVariant, whose toBool is false, so all payments are
    // listed.
    m_suppressNewPayments
        = ContextParameters::parameterObjectValueForName(managedObjectContext(), kFilterPaymentsParameter).toBool();
}

MOEntry *INEntryLayoutSource::dataEntry() const
{
    // No entry means no data entry; payments, openBalance and addTaxItems then answer empty.
    if (!m_entry)
        return nullptr;
    // Lines, taxes and payments all come from one source, the latest, so that the printed figures
    // belong together.
    if (m_entry->entryType() && m_entry->entryType()->isAttachable()) {
        // An attachable document without a source document uses its own data.
        if (MOEntry *source = m_entry->sourceEntry())
            return source;
    }
    return m_entry;
}

QDateTime INEntryLayoutSource::paymentsCutOffDate() const
{
    // Drafts and undated documents cut at midnight starting the rendering day (rendered at 15:00,
    // the cut is 00:00 that day); others cut at their own date.
    if (m_entry->isDraft() || !m_entry->entryDate().isValid())
        return DateAdditions::midnight(currentDate());
    return m_entry->entryDate();
}

QList<MOPayment *> INEntryLayoutSource::payments() const
{
    const MOEntry *data = dataEntry();
    if (!data)
        return {};
    // Payments are filtered only when the parameter is set.
    QList<MOPayment *> list = m_suppressNewPayments ? data->paymentsBeforeDate(paymentsCutOffDate()) : data->payments();
    // Undated payments first; equal dates keep the order the document has them in.
    std::stable_sort(list.begin(), list.end(), [](const MOPayment *a, const MOPayment *b) {
        const QDateTime first = a->paymentDate();
        const QDateTime second = b->paymentDate();
        // Undated payments precede dated ones, and two undated ones compare equal. For example, [3
        // May, undated, 1 May] becomes [undated, 1 May, 3 May].
        return !first.isValid() ? second.isValid() : (second.isValid() && first < second);
    });
    return list;
}

Decimal INEntryLayoutSource::openBalance() const
{
    const MOEntry *data = dataEntry();
    // Only the listed payments reduce the gross, so a filtered-out payment still counts as open.
    // For example, gross 500 with listed payments of 200 gives 300.
    return data ? data->gross() - data->totalPaidOf(payments()) : Decimal();
}

QVariant INEntryLayoutSource::payee(const QVariant &storeOwner) const
{
    ManagedObjectContext &context = managedObjectContext();
    // Nil parameters read as empty strings; others are trimmed.
    auto text = [&context](const QString &name) {
        const QVariant value = ContextParameters::parameterObjectValueForName(context, name);
        return ValueComparison::isNil(value) ? QString() : value.toString().trimmed();
    };
    QVariantMap account { { QStringLiteral("accountNr"), text(kBankAccountNrParameter) },
                          { QStringLiteral("bankCode"), text(kBankCodeParameter) },
                          { QStringLiteral("IBAN"), text(kBankIBANParameter) },
                          { QStringLiteral("BIC"), text(kBankBICParameter) } };
    // Without any of the four account fields there is no payee; the invalid result makes addValue
    // leave "payee" out.
    const bool hasAccount = std::any_of(account.cbegin(), account.cend(),
                                        [](const QVariant &value) { return !value.toString().isEmpty(); });
    if (!hasAccount)
        return {};
    QString owner = text(kBankAccountOwnerParameter);
    // A set owner parameter wins over the firm's name.
    if (owner.isEmpty()) {
        // The account is the firm's: its name, else its owner's.
        if (const auto *me = dynamic_cast<const MOStoreOwner *>(KeyValue::object(storeOwner))) {
            owner = me->company().trimmed();
            if (owner.isEmpty())
                owner = QStringLiteral("%1 %2").arg(me->firstName(), me->lastName()).trimmed();
        }
    }
    account.insert(QStringLiteral("accountOwner"), owner);
    return account;
}

void INEntryLayoutSource::prepareDataSource(ILDataSource &dataSource)
{
    // setEntry, if used, could have left the entry null; everything below dereferences it.
    AMBREL_ASSERT(m_entry, "Entry object not set");
    INDataSourceProvider::prepareDataSource(dataSource);
    MOEntry &entry = *m_entry;
    MOEntry &data = *dataEntry();
    // What the rows read of every line and payment comes from the store in a few queries, before the
    // first row is resolved, rather than object by object as each row reaches it.
    managedObjectContext().prefetch({ &data }, kRowKeyPaths);

    dataSource.addValue(object(&entry), QStringLiteral("entry"));
    dataSource.addValue(object(entry.client()), QStringLiteral("client"));
    dataSource.addValue(object(entry.contact()), QStringLiteral("contact"));
    dataSource.addValue(object(entry.project()), QStringLiteral("project"));
    dataSource.addValue(decimal(openBalance()), QStringLiteral("filteredOpenBalance"));
    // "me" is read back from the data source, so the base filling on the line above must run
    // first.
    dataSource.addValue(payee(dataSource.values().value(QStringLiteral("me"))), QStringLiteral("payee"));
    // Lead, summary, Tax and Payment rows carry no formatter of their own and use this one.
    dataSource.setNumberFormatter(formatterOf(&entry));

    dataSource.addRowWithID(QStringLiteral("Lead"), {}, ILDataSourceRow::Lead);
    const QList<MOLineItem *> lines = data.orderedLineItems();
    // A line formats amounts as its document does (the document's currency and rounding), so one
    // formatter serves every line.
    const std::shared_ptr<const DecimalFormatter> lineFormatter = lines.isEmpty() ? nullptr : formatterOf(lines.first());
    auto addLines = [&dataSource, &lines, &lineFormatter](bool additionalCosts) {
        for (MOLineItem *line : lines) {
            // The line's type is also its row ID, so each type picks its own row template.
            if ((line->type() == kAdditionalCost) != additionalCosts)
                continue;
            const QVariant value = object(line);
            dataSource
                .addItemRowWithID(line->type(),
                                  { { QStringLiteral("item"), value }, { QStringLiteral("line"), value } })
                ->setNumberFormatter(lineFormatter);
        }
    };
    addLines(false);
    // The Discount row appears only with a non-zero discount rate.
    if (!data.discountRate().isZero())
        dataSource.addSummaryRowWithID(QStringLiteral("Discount"));
    dataSource.addSummaryRowWithID(QStringLiteral("NetTotal"));
    addLines(true);
    addTaxItems(dataSource);
    addPaymentItems(dataSource);
    dataSource.addSummaryRowWithID(QStringLiteral("OpenBalance"));
    // The RequiredPayment row appears only when the required share is stated and is not 100. For
    // example, 30 adds the row; 100 or none does not.
    if (const std::optional<Decimal> required = data.requiredPayment(); required && *required != Decimal(100))
        dataSource.addSummaryRowWithID(QStringLiteral("RequiredPayment"));
    dataSource.addSummaryRowWithID(QStringLiteral("EndNote"));
}

void INEntryLayoutSource::addTaxItems(ILDataSource &dataSource)
{
    const MOEntry *data = dataEntry();
    if (!data)
        return;
    // The document's tax groups are a set; printed by name, so that the same document always prints
    // its taxes in the same order.
    QList<MOTaxGroup *> groups = data->taxGroups();
    std::sort(groups.begin(), groups.end(), [](const MOTaxGroup *a, const MOTaxGroup *b) {
        return ReportGroups::keyPrecedes(a, a->name(), b, b->name());
    });
    for (MOTaxGroup *group : groups) {
        INTaxCalculator::Taxes taxes;
        // Fills one computed tax per rule position. The numbers the rule enumerates start at 1, so
        // the tax numbered 2 reads taxes[1], and an empty slot prints as zero.
        data->taxForTaxGroup(group, &taxes);
        const MOTaxRule *rule = data->taxRuleForTaxGroup(group);
        // A group whose rule is missing adds no row, though its taxes were computed.
        if (!rule)
            continue;
        const Decimal net = data->netForTaxGroup(group);
        // Each tax of the rule gets its own Tax row, each repeating the group's net; a tax without
        // a rate has a null taxRate.
        rule->enumerateTaxes([&](int number, int, const std::optional<Decimal> &rate, const QString &name) {
            const QVariantMap item { { QStringLiteral("amount"), decimal(taxes[number - 1].value_or(Decimal())) },
                                     { QStringLiteral("taxRate"), rate ? decimal(*rate) : QVariant() },
                                     { QStringLiteral("title"), name },
                                     { QStringLiteral("net"), decimal(net) },
                                     { QStringLiteral("taxGroup"), object(group) } };
            dataSource.addRowWithID(QStringLiteral("Tax"), { { QStringLiteral("item"), item } },
                                    ILDataSourceRow::Summary);
        });
    }
}

void INEntryLayoutSource::addPaymentItems(ILDataSource &dataSource)
{
    const QList<MOPayment *> listed = payments();
    // Without listed payments there are no Total, Payment or TotalPaid rows at all.
    if (listed.isEmpty())
        return;
    // Total goes before the payments and TotalPaid after them, each typed Summary.
    dataSource.addSummaryRowWithID(QStringLiteral("Total"));
    for (MOPayment *payment : listed) {
        dataSource.addRowWithID(QStringLiteral("Payment"), { { QStringLiteral("payment"), object(payment) } },
                                ILDataSourceRow::Summary);
    }
    dataSource.addSummaryRowWithID(QStringLiteral("TotalPaid"));
}
