#include "Model/Balances/BalanceEquivalents.h"

#include "Model/Balances/PaymentStatus.h"
#include "Platform/ObjectStore/ObjectClassRegistry.h"
#include "Platform/Predicates/CompoundPredicate.h"

namespace BalanceEquivalents {

namespace {

using Term = ObjectClassRegistry::ValueTerm;

PredicatePtr parsed(const QString &format, const QVariantList &arguments = {})
{
    return Predicate::parse(format, arguments);
}

// Terms of `amount` counted where `when` holds, signed by the payment's direction.
QList<Term> directed(const QString &amount, const QString &when, bool subtracted = false)
{
    const QString prefix = when.isEmpty() ? QString() : when + QStringLiteral(" AND ");
    return { Term { { amount }, parsed(prefix + QStringLiteral("isOutgoing != YES")), subtracted },
             Term { { amount }, parsed(prefix + QStringLiteral("isOutgoing == YES")), !subtracted } };
}

const QString kInvoice = QStringLiteral("entryType.balanceType == 1");
const QString kCreditNote = QStringLiteral("entryType.balanceType == -1");
const QString kSent = QStringLiteral("sentDate != nil AND ");

const QStringList kOwing { PaymentStatus::kOverdue, PaymentStatus::kPartial, PaymentStatus::kOpen };

PredicatePtr anySettled(const QStringList &statuses)
{
    QVariantList list;
    for (const QString &status : statuses)
        list.append(status);
    return parsed(QStringLiteral("ANY entries.%1 IN %@").arg(QLatin1String(kSettledStatus)), { QVariant(list) });
}

// Which settled clients have one of `statuses`, as MOClient::paymentStatus judges them.
PredicatePtr statusCases(const QVariantList &statuses)
{
    QStringList asked;
    for (const QVariant &status : statuses)
        asked.append(status.toString());
    // MOClient::paymentStatus: the first owing status among its documents' while it owes, else "paid" where
    // a document is paid. A status asked for is the client's where some document has it and none has an
    // earlier status not asked for.
    QList<PredicatePtr> owingCases;
    QStringList passed;
    QStringList excluded;
    for (const QString &status : kOwing) {
        if (asked.contains(status)) {
            passed.append(status);
        } else {
            if (!passed.isEmpty()) {
                owingCases.append(excluded.isEmpty() ? anySettled(passed)
                                                     : CompoundPredicate::andPredicate(
                                                           { anySettled(passed),
                                                             CompoundPredicate::notPredicate(anySettled(excluded)) }));
                passed.clear();
            }
            excluded.append(status);
        }
    }
    if (!passed.isEmpty())
        owingCases.append(excluded.isEmpty() ? anySettled(passed)
                                             : CompoundPredicate::andPredicate(
                                                   { anySettled(passed), CompoundPredicate::notPredicate(anySettled(excluded)) }));
    // Whether it owes sums its documents and payments: asked last, where a document of a status has not
    // already decided (SQL stops at the first term that fails).
    const PredicatePtr owes = parsed(QStringLiteral("entries.@sum.keptNativeOwed > payments.@sum.unassignedDirectedAmount"));
    QList<PredicatePtr> cases;
    if (!owingCases.isEmpty())
        cases.append(CompoundPredicate::andPredicate({ CompoundPredicate::orPredicate(owingCases), owes }));
    if (asked.contains(PaymentStatus::kPaid))
        cases.append(CompoundPredicate::andPredicate(
            { anySettled({ PaymentStatus::kPaid }),
              CompoundPredicate::notPredicate(CompoundPredicate::andPredicate({ anySettled(kOwing), owes })) }));
    if (cases.isEmpty())
        return Predicate::falsePredicate();
    return cases.size() == 1 ? cases.front() : CompoundPredicate::orPredicate(cases);
}

} // namespace

PredicatePtr settledClient()
{
    return parsed(QStringLiteral("NONE entries.%1 == nil AND NONE payments.%2 == YES")
                      .arg(QLatin1String(kSettledStatus), QLatin1String(kUnassignedInOtherCurrency)));
}

void registerValueEquivalents()
{
    // A payment's amount as it counts for its document and its client: money paid out counts against it.
    ObjectClassRegistry::registerValueEquivalent(QStringLiteral("MOPayment"), QStringLiteral("directedAmount"),
                                                 directed(QStringLiteral("amount"), {}));
    ObjectClassRegistry::registerValueEquivalent(QStringLiteral("MOPayment"), QStringLiteral("unassignedDirectedAmount"),
                                                 directed(QStringLiteral("amount"), QStringLiteral("entry == nil")));
    // A sent document's share of its client's open balance in the base currency (MOClient::nativeOpenBalance
    // at a rate of 1): its gross signed by its balance type, less what it was paid.
    const PredicatePtr sentInvoice = parsed(kSent + kInvoice);
    const PredicatePtr sentCreditNote = parsed(kSent + kCreditNote);
    ObjectClassRegistry::registerValueEquivalent(
        QStringLiteral("MOEntry"), QStringLiteral("keptNativeOwed"),
        { Term { { QStringLiteral("keptGross") }, sentInvoice, false },
          Term { { QStringLiteral("keptGross") }, sentCreditNote, true },
          Term { { QStringLiteral("payments.@sum.directedAmount") }, sentInvoice, true },
          Term { { QStringLiteral("payments.@sum.directedAmount") }, sentCreditNote, true } });
}

PredicatePtr settledStatusEquivalent(const QVariantList &statuses, const QDateTime &today)
{
    // As MOEntry::paymentStatus judges: sent with a balance type other than 0 (nil reads as 0).
    const PredicatePtr finalized
        = parsed(QStringLiteral("sentDate != nil AND entryType.balanceType != nil AND entryType.balanceType != 0"));
    // Its balance and gross kept, and its share of the client's balance in the base currency.
    const PredicatePtr settled = parsed(QStringLiteral("(entryType.balanceType == 1 OR entryType.balanceType == -1)"
                                                       " AND keptBalance != nil AND keptGross != nil"
                                                       " AND (currencyRate == nil OR currencyRate == 0 OR currencyRate == 1)"));
    if (statuses.size() == 1 && !statuses.front().isValid())
        return CompoundPredicate::andPredicate({ finalized, CompoundPredicate::notPredicate(settled) });
    const QString owing = QStringLiteral("keptBalance > 0 AND ");
    const QString notDue = QStringLiteral("(dueDate == nil OR dueDate >= %@) AND ");
    QList<PredicatePtr> each;
    for (const QVariant &status : statuses) {
        const QString text = status.toString();
        if (text == PaymentStatus::kPaid)
            each.append(parsed(QStringLiteral("keptBalance <= 0")));
        else if (text == PaymentStatus::kOverdue)
            each.append(parsed(owing + QStringLiteral("dueDate < %@"), { today }));
        else if (text == PaymentStatus::kPartial)
            each.append(parsed(owing + notDue + QStringLiteral("keptBalance < keptGross"), { today }));
        else if (text == PaymentStatus::kOpen)
            each.append(parsed(owing + notDue + QStringLiteral("keptBalance >= keptGross"), { today }));
    }
    if (each.isEmpty())
        return Predicate::falsePredicate();
    return CompoundPredicate::andPredicate(
        { finalized, settled, each.size() == 1 ? each.front() : CompoundPredicate::orPredicate(each) });
}

PredicatePtr clientStatusCandidates(const QVariantList &statuses)
{
    // A client's status is one of its documents' statuses, which a settled document's settled status is. Of
    // the clients SQL settles, only those it finds with the status are candidates: memory reads none of the
    // others.
    const PredicatePtr anyDocument = parsed(
        QStringLiteral("ANY entries.%1 == nil OR ANY entries.%1 IN %@").arg(QLatin1String(kSettledStatus)),
        { QVariant(statuses) });
    // The cases come first: the rows SQL keeps are asked whether they are settled in the list's sure column
    // anyway, and SQL stops at the first part of an OR that holds, which the cases are for most candidates.
    return CompoundPredicate::andPredicate(
        { anyDocument,
          CompoundPredicate::orPredicate(
              { statusCases(statuses), CompoundPredicate::notPredicate(settledClient()) }) });
}

} // namespace BalanceEquivalents
