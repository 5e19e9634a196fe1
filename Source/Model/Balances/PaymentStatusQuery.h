// Which payment statuses a comparison of the computed key "paymentStatus" asks for, so that the classes
// that compute it (documents, clients) can narrow a query to the objects that may have one of them.
#pragma once

#include <QVariantList>

class ComparisonPredicate;

namespace PaymentStatusQuery {

// The statuses of "paymentStatus == 'overdue'", "paymentStatus like 'paid'" (a text without wildcards) or
// "paymentStatus in {'open', 'partial'}", each a status text; empty for any other comparison (a pattern,
// options such as [c], an empty status, another operator), whose matches memory alone can tell.
QVariantList askedStatuses(const ComparisonPredicate &comparison);

} // namespace PaymentStatusQuery
