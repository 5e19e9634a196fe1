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

// The open balance of a linked document of the given balance type ("destinationEntry", -1: a credit note
// an invoice links to), as that document counts it: its gross less what it was paid, a credit note's
// payments counting against it.
QList<Term> linkedOpen(const QString &end, int balanceType)
{
    const PredicatePtr counted = parsed(QStringLiteral("%1.sentDate != nil AND %1.entryType.balanceType == %2")
                                            .arg(end)
                                            .arg(balanceType));
    return { Term { { end + QStringLiteral(".keptGross") }, counted, false },
             Term { { end + QStringLiteral(".payments.@sum.directedAmount") }, counted, balanceType == 1 } };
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

} // namespace

void registerValueEquivalents()
{
    // A payment's amount as it counts for its document and its client: money paid out counts against it.
    ObjectClassRegistry::registerValueEquivalent(QStringLiteral("MOPayment"), QStringLiteral("directedAmount"),
                                                 directed(QStringLiteral("amount"), {}));
    ObjectClassRegistry::registerValueEquivalent(QStringLiteral("MOPayment"), QStringLiteral("unassignedDirectedAmount"),
                                                 directed(QStringLiteral("amount"), QStringLiteral("entry == nil")));
    // Links are objects of the base class: what the document at either end leaves open.
    ObjectClassRegistry::registerValueEquivalent(QStringLiteral("MOBase"), QStringLiteral("linkedCreditOpen"),
                                                 linkedOpen(QStringLiteral("destinationEntry"), -1));
    ObjectClassRegistry::registerValueEquivalent(QStringLiteral("MOBase"), QStringLiteral("linkedInvoiceOpen"),
                                                 linkedOpen(QStringLiteral("sourceEntry"), 1));
    // MOEntry::totalBalance before a credit note's is held at zero (which moves no status): an invoice's
    // gross less its payments and its credit notes' open balances; a credit note's gross plus its payments
    // (they paid money out) less its invoices' open balances.
    const PredicatePtr invoice = parsed(kInvoice);
    const PredicatePtr creditNote = parsed(kCreditNote);
    ObjectClassRegistry::registerValueEquivalent(
        QStringLiteral("MOEntry"), QStringLiteral("keptBalance"),
        { Term { { QStringLiteral("keptGross") }, invoice, false },
          Term { { QStringLiteral("payments.@sum.directedAmount") }, invoice, true },
          Term { { QStringLiteral("destinationLinks.@sum.linkedCreditOpen") }, invoice, true },
          Term { { QStringLiteral("keptGross") }, creditNote, false },
          Term { { QStringLiteral("payments.@sum.directedAmount") }, creditNote, false },
          Term { { QStringLiteral("sourceLinks.@sum.linkedInvoiceOpen") }, creditNote, true } });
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
    // As MOEntry::paymentStatus judges: sent with a balance type other than 0 (nil reads as 0). The parts
    // are one flat AND: nested pairs of them, beneath the subqueries of the balance, outgrow SQLite's
    // parser stack.
    const QList<PredicatePtr> finalized { parsed(QStringLiteral("sentDate != nil")),
                                          parsed(QStringLiteral("entryType.balanceType != nil")),
                                          parsed(QStringLiteral("entryType.balanceType != 0")) };
    // The figures SQL reads are all there: the document's kept gross and its linked documents', in the base
    // currency. A linked document whose gross is unknown would drop out of the sums unseen.
    const QList<PredicatePtr> settled {
        parsed(QStringLiteral("entryType.balanceType == 1 OR entryType.balanceType == -1")),
        parsed(QStringLiteral("keptGross != nil")),
        parsed(QStringLiteral("currencyRate == nil OR currencyRate == 0 OR currencyRate == 1")),
        parsed(QStringLiteral("NONE destinationLinks.destinationEntry.keptGross == nil")),
        parsed(QStringLiteral("NONE sourceLinks.sourceEntry.keptGross == nil"))
    };
    if (statuses.size() == 1 && !statuses.front().isValid())
        return CompoundPredicate::andPredicate(finalized + QList<PredicatePtr> { CompoundPredicate::notPredicate(
                                                   CompoundPredicate::andPredicate(settled)) });
    const PredicatePtr owing = parsed(QStringLiteral("keptBalance > 0"));
    const PredicatePtr notDue = parsed(QStringLiteral("dueDate == nil OR dueDate >= %@"), { today });
    QList<PredicatePtr> each;
    for (const QVariant &status : statuses) {
        const QString text = status.toString();
        if (text == PaymentStatus::kPaid)
            each.append(parsed(QStringLiteral("keptBalance <= 0")));
        else if (text == PaymentStatus::kOverdue)
            each.append(CompoundPredicate::andPredicate({ owing, parsed(QStringLiteral("dueDate < %@"), { today }) }));
        else if (text == PaymentStatus::kPartial)
            each.append(CompoundPredicate::andPredicate({ owing, notDue, parsed(QStringLiteral("keptBalance < keptGross")) }));
        else if (text == PaymentStatus::kOpen)
            each.append(CompoundPredicate::andPredicate({ owing, notDue, parsed(QStringLiteral("keptBalance >= keptGross")) }));
    }
    if (each.isEmpty())
        return Predicate::falsePredicate();
    return CompoundPredicate::andPredicate(finalized + settled
                                           + QList<PredicatePtr> { each.size() == 1 ? each.front()
                                                                                    : CompoundPredicate::orPredicate(each) });
}

PredicatePtr clientStatusCandidates(const QVariantList &statuses)
{
    // A client's status is one of its documents' statuses, which a settled document's settled status is.
    return parsed(QStringLiteral("ANY entries.%1 == nil OR ANY entries.%1 IN %@").arg(QLatin1String(kSettledStatus)),
                  { QVariant(statuses) });
}

PredicatePtr settledClientStatus(const QVariantList &statuses)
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
    const PredicatePtr owes = parsed(QStringLiteral("entries.@sum.keptNativeOwed > payments.@sum.unassignedDirectedAmount"));
    QList<PredicatePtr> cases;
    if (!owingCases.isEmpty())
        cases.append(CompoundPredicate::andPredicate({ owes, CompoundPredicate::orPredicate(owingCases) }));
    if (asked.contains(PaymentStatus::kPaid))
        cases.append(CompoundPredicate::andPredicate(
            { anySettled({ PaymentStatus::kPaid }),
              CompoundPredicate::notPredicate(CompoundPredicate::andPredicate({ owes, anySettled(kOwing) })) }));
    if (cases.isEmpty())
        return Predicate::falsePredicate();
    const PredicatePtr settled = parsed(QStringLiteral("NONE entries.%1 == nil AND NONE payments.%2 == YES")
                                            .arg(QLatin1String(kSettledStatus), QLatin1String(kUnassignedInOtherCurrency)));
    return CompoundPredicate::andPredicate({ settled, CompoundPredicate::orPredicate(cases) });
}

} // namespace BalanceEquivalents
