// The payments and balances of a document: what was paid, what is open, what linked documents balance,
// the payment status, and the payment condition with its dates.
#include "Additions/DateAdditions.h"
#include "Model/Derived/INKeptBalance.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOPayment.h"
#include "Model/Entities/MOPaymentCondition.h"
#include "Model/Entities/MOPaymentType.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <algorithm>

namespace {

// A credit document's balance may not go below zero: what its linked invoices still owe is theirs.
Decimal clampedForCredit(const Decimal &value, int balanceType)
{
    return balanceType == -1 && value.isNegative() ? Decimal() : value;
}

// Whether `due` lies before midnight starting the calendar day of `now`. That midnight is never after now
// and never two days before it, so only a due date in between asks the calendar, whose time zone costs a
// look-up of the system's zone: a count of overdue documents judges thousands.
bool isBeforeToday(const QDateTime &due, const QDateTime &now)
{
    constexpr qint64 kTwoDays = qint64(2) * 24 * 60 * 60 * 1000;
    const qint64 dueTime = due.toMSecsSinceEpoch();
    const qint64 nowTime = now.toMSecsSinceEpoch();
    if (dueTime >= nowTime)
        return false;
    if (dueTime < nowTime - kTwoDays)
        return true;
    return due < DateAdditions::midnight(now);
}

} // namespace

QList<MOPayment *> MOEntry::incomingPayments() const
{
    QList<MOPayment *> list = payments();
    list.removeIf([](const MOPayment *payment) { return payment->isOutgoing(); });
    return list;
}

QList<MOPayment *> MOEntry::outgoingPayments() const
{
    QList<MOPayment *> list = payments();
    list.removeIf([](const MOPayment *payment) { return !payment->isOutgoing(); });
    return list;
}

Decimal MOEntry::totalPaid() const
{
    return totalPaidOf(payments());
}

Decimal MOEntry::totalPaidOf(const QList<MOPayment *> &payments) const
{
    Decimal paid;
    for (const MOPayment *payment : payments) {
        const Decimal amount = payment->amount().value_or(Decimal());
        paid += payment->isOutgoing() ? -amount : amount;
    }
    return balanceType() == -1 ? -paid : paid;
}

Decimal MOEntry::openBalance() const
{
    return gross() - totalPaid();
}

QList<MOEntry *> MOEntry::balanceEntries() const
{
    const int own = balanceType();
    QList<MOEntry *> linked;
    if (own == 1)
        linked = destinationEntries();
    else if (own == -1)
        linked = sourceEntries();
    const int wanted = own == 1 ? -1 : 1;
    linked.removeIf([wanted](const MOEntry *entry) { return !entry->isSent() || entry->balanceType() != wanted; });
    return linked;
}

Decimal MOEntry::totalBalance() const
{
    return balanceOfGrosses([](const MOEntry &entry) { return entry.gross(); });
}

Decimal MOEntry::balanceOfGrosses(const std::function<Decimal(const MOEntry &)> &grossOf) const
{
    Decimal balance = grossOf(*this) - totalPaid();
    for (const MOEntry *entry : balanceEntries())
        balance -= grossOf(*entry) - entry->totalPaid();
    return clampedForCredit(balance, balanceType());
}

QVariant MOEntry::computeTotalMargin() const
{
    Decimal result = margin();
    for (const MOEntry *entry : balanceEntries())
        result -= entry->margin();
    return QVariant::fromValue(clampedForCredit(result, balanceType()));
}

Decimal MOEntry::totalMargin() const
{
    return derivedValue(QStringLiteral("totalMargin")).value<Decimal>();
}

Decimal MOEntry::dueBalance() const
{
    return gross() - totalPaidOf(paymentsBeforeDate(entryDate()));
}

std::optional<Decimal> MOEntry::keptBalance() const
{
    const QString key = QString::fromLatin1(kKeptBalanceKey);
    const QVariant value = entity().attribute(key) ? primitiveValue(key) : QVariant();
    return value.isValid() ? std::optional<Decimal>(value.value<Decimal>()) : std::nullopt;
}

void MOEntry::keepBalance(const KeptGross &keptGross)
{
    const QString key = QString::fromLatin1(kKeptBalanceKey);
    if (!entity().attribute(key))
        return;
    bool readsKept = false;
    const Decimal balance = balanceOfGrosses([&keptGross, &readsKept](const MOEntry &entry) {
        if (const std::optional<Decimal> kept = keptGross ? keptGross(entry) : std::nullopt) {
            readsKept = true;
            return *kept;
        }
        return entry.gross();
    });
    // A kept figure: the primitive setter keeps it out of undo and change reports.
    if (keptBalance() != balance)
        setPrimitiveValue(QVariant::fromValue(balance), key);
    if (ManagedObjectContext *context = managedObjectContext()) {
        if (readsKept)
            context->keepValuesReadFromKept(this);
        else
            context->keepValues(this);
    }
}

QString MOEntry::paymentStatus(const QDateTime &now) const
{
    if (!isSent() || balanceType() == 0)
        return QString(QLatin1String(""));
    // While nothing unsaved reaches it the balance kept in the row stands for it, as the kept gross does for
    // the gross: a list shows the status from its rows, without each document's payments and linked documents.
    const std::optional<Decimal> kept
        = managedObjectContext() && !INKeptBalance::unsavedChangesReach(*this) ? keptBalance() : std::nullopt;
    const Decimal balance = kept ? *kept : totalBalance();
    if (balance <= Decimal())
        return QStringLiteral("paid");
    const QDateTime due = dueDate();
    if (due.isValid() && now.isValid() && isBeforeToday(due, now))
        return QStringLiteral("overdue");
    if (balance < gross())
        return QStringLiteral("partial");
    return QStringLiteral("open");
}

QString MOEntry::paymentStatus() const
{
    // In UTC: the local clock would ask the system's time zone again for every document judged.
    return paymentStatus(QDateTime::currentDateTimeUtc());
}

QList<MOBase *> MOEntry::paymentsWithReferences() const
{
    QList<MOBase *> list;
    for (MOPayment *payment : payments())
        list.append(payment);
    for (MOEntry *entry : balanceEntries()) {
        if (!list.contains(entry))
            list.append(entry);
    }
    return list;
}

QList<MOPayment *> MOEntry::paymentsBeforeDate(const QDateTime &date) const
{
    QList<MOPayment *> list = payments();
    list.removeIf([&date](const MOPayment *payment) {
        const QDateTime paid = payment->paymentDate();
        return !date.isValid() || !paid.isValid() || !(paid < date);
    });
    return list;
}

MOPayment *MOEntry::latestPayment() const
{
    QList<MOPayment *> list = payments();
    if (list.isEmpty())
        return nullptr;
    // Ascending with undated payments first, so the last one is the latest dated one.
    std::stable_sort(list.begin(), list.end(), [](const MOPayment *a, const MOPayment *b) {
        const QDateTime first = a->paymentDate();
        const QDateTime second = b->paymentDate();
        return !first.isValid() ? second.isValid() : (second.isValid() && first < second);
    });
    return list.last();
}

QDateTime MOEntry::latestPaymentDate() const
{
    const MOPayment *latest = latestPayment();
    return latest ? latest->paymentDate() : QDateTime();
}

MOPaymentType *MOEntry::preferredPaymentType() const
{
    if (MOPaymentType *own = paymentType())
        return own;
    const MOEntryType *entryKind = entryType();
    return entryKind ? entryKind->preferredPaymentType() : nullptr;
}

MOPaymentCondition *MOEntry::paymentCondition() const
{
    const MOPaymentType *method = preferredPaymentType();
    return method ? method->paymentConditionForEntryType(entryType()) : nullptr;
}

QDateTime MOEntry::conditionDueDate() const
{
    const MOPaymentCondition *condition = paymentCondition();
    const QDateTime date = entryDate();
    if (!condition || !date.isValid())
        return {};
    return DateAdditions::dateByAddingDays(date, condition->dueDays().value_or(0));
}

std::optional<int> MOEntry::termOfPayment() const
{
    // Calendar days, not elapsed seconds: 14 days across a change to or from daylight saving are 14.
    // A term needs both dates; one counted from "now" would change from day to day on a printed document.
    const QDateTime from = entryDate();
    const QDateTime to = dueDate();
    if (!from.isValid() || !to.isValid())
        return std::nullopt;
    const int days = DateAdditions::daysBetweenDate(from, to);
    return days < 1 ? std::nullopt : std::optional<int>(days);
}
