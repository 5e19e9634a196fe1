// The columns of a report's table, per kind: the entries of the kind's CSV field list (those not
// excluded from export; hidden where the list says "visible": false), then, for documents, one column
// per tax group (the document's tax in that group), then one per custom field of the kind (system fields,
// whose names begin with "@", have none). Tax-group and custom-field columns start hidden and have no
// header sorting. Date columns show the short date and the short time. Main thread only.
#pragma once

#include "Platform/Core/Error.h"
#include "Platform/Predicates/Predicate.h"
#include "ViewsAndControls/Controllers/ArrangedColumn.h"

#include <QList>

class ManagedObjectContext;
struct INReportKind;
struct ObjectsChange;

struct INReportColumn
{
    ArrangedColumn column;
    bool initiallyVisible = true;
};

namespace INReportColumns {

// The columns of the kind in the context's database; the field-list columns alone (and *error) when
// the database's fields cannot be read, none when the field list cannot.
QList<INReportColumn> columns(const INReportKind &kind, ManagedObjectContext &context, Error *error = nullptr);

// The custom fields that get columns: "context like <entity>" (for documents: "context IN" the
// document types' contexts) and not a system field.
PredicatePtr customFieldPredicate(const INReportKind &kind, ManagedObjectContext &context);

// Whether a change of the context adds, removes or renames a column: a custom field or (for documents)
// a tax group inserted, deleted, or given another name.
bool changeTouchesColumns(const INReportKind &kind, const ObjectsChange &change);

} // namespace INReportColumns
