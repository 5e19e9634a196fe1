// The payment status strings that documents, clients and projects answer, and the order in which a
// set of them reads as one status. Constants; any thread.
#pragma once

#include <QSet>
#include <QString>

namespace PaymentStatus {

inline const QString kOverdue = QStringLiteral("overdue");
inline const QString kPartial = QStringLiteral("partial");
inline const QString kOpen = QStringLiteral("open");
inline const QString kPaid = QStringLiteral("paid");
inline const QString kNone = QStringLiteral("");

// The first of "overdue", "partial", "open", "paid" in `statuses` for which `counts` holds; "" when none.
template<class Counts> QString summary(const QSet<QString> &statuses, Counts counts)
{
    for (const QString *status : { &kOverdue, &kPartial, &kOpen, &kPaid }) {
        if (statuses.contains(*status) && counts(*status))
            return *status;
    }
    return kNone;
}

inline QString summary(const QSet<QString> &statuses)
{
    return summary(statuses, [](const QString &) { return true; });
}

} // namespace PaymentStatus
