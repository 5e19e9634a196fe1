/*
 * Builds a report kind's table columns from three sources in a fixed order: the kind's CSV field
 * list, the tax groups (for documents only) and the custom fields matched by customFieldPredicate.
 * Field-list columns read their value by key path. Tax-group and custom-field columns instead
 * carry a value function that captures only an id or a name and looks the data up again for each
 * row. changeTouchesColumns lets a caller rebuild only when an inserted, deleted or renamed tax
 * group or custom field would change the list.
 */
#include "Workbench/Reports/INReportColumns.h"

#include "Additions/ContextAdditions.h"
#include "Interchange/CSV/CSVFieldInfo.h"
#include "Model/Base/MOAttributedEntity.h"
#include "Model/Entities/MOAttribute.h"
#include "Model/Entities/MOAttributeValue.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOTaxGroup.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ContextChanges.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Workbench/Reports/INReportDateFormatter.h"
#include "Workbench/Reports/INReportKind.h"

#include <algorithm>

namespace {

const QString kAttributeEntity = QStringLiteral("Attribute");
const QString kTaxGroupEntity = QStringLiteral("TaxGroup");

// A field is a date column when its key path ends in "Date" or its type is "date", so "dueDate"
// gets the date formatter whatever its type says.
INReportColumn keyPathColumn(const CSVFieldInfo &field)
{
    // Created once and shared by every date column of every report.
    static const auto dates = std::make_shared<const INReportDateFormatter>();
    ArrangedColumn column(field.keyPath, field.keyPath, field.displayName,
                          field.keyPath.endsWith(QLatin1String("Date")) || field.type == QLatin1String("date")
                              ? dates
                              : nullptr);
    // Decimal fields align right, and the general view also takes right alignment as the sign to
    // size a column for an amount.
    if (field.type == QLatin1String("decimal"))
        column.alignment = Qt::AlignRight | Qt::AlignVCenter;
    // A hidden field still gets a column, so the user can show it later from the header menu.
    return { column, field.visible };
}

INReportColumn taxGroupColumn(MOTaxGroup *group)
{
    // The group is found again by its id from the document: a column holds no object of the context.
    const QString groupID = group->uniqueID();
    // The group's id names the column, so the column keeps its identity when the group is renamed;
    // an unnamed group gets the title "-".
    ArrangedColumn column(groupID, {}, group->name().isEmpty() ? QStringLiteral("-") : group->name());
    column.alignment = Qt::AlignRight | Qt::AlignVCenter;
    column.value = [groupID](const QVariant &object) -> QVariant {
        auto *entry = dynamic_cast<MOEntry *>(KeyValue::object(object));
        // Rows that are not documents show an empty cell.
        if (!entry)
            return {};
        // Groups are matched by id, not by pointer, because only the id is captured; a document
        // without this group shows zero rather than an empty cell.
        for (MOTaxGroup *taxGroup : entry->taxGroups()) {
            if (taxGroup->uniqueID() == groupID)
                return QVariant::fromValue(entry->taxForTaxGroup(taxGroup));
        }
        return QVariant::fromValue(Decimal::zero());
    };
    return { column, false };
}

INReportColumn customFieldColumn(MOAttribute *field)
{
    const QString name = field->name();
    // The column is named by the field's id, but its value is found by the field's name as
    // captured here, so a rename needs a rebuild, which changeTouchesColumns reports.
    ArrangedColumn column(field->uniqueID(), {}, name);
    column.value = [name](const QVariant &object) -> QVariant {
        auto *owner = dynamic_cast<MOAttributedEntity *>(KeyValue::object(object));
        MOAttributeValue *value = owner ? owner->attributeValueForName(name, false) : nullptr;
        // A row that has no attributes, or no value for this field, shows an empty cell.
        return value ? QVariant(value->value()) : QVariant();
    };
    return { column, false };
}

bool touches(const QList<ManagedObject *> &objects, const QString &entity)
{
    // An object matches by its entity's name alone.
    return std::any_of(objects.cbegin(), objects.cend(),
                       [&entity](ManagedObject *object) { return object->entity().name() == entity; });
}

} // namespace

namespace INReportColumns {

PredicatePtr customFieldPredicate(const INReportKind &kind, ManagedObjectContext &context)
{
    // A kind other than documents takes the custom fields whose context is like its target entity
    // name; names beginning with "@" are system fields and get no column.
    if (kind.targetEntityName != QLatin1String("Entry"))
        return Predicate::parse(QStringLiteral("context like %@ and not name like '@*'"), { kind.targetEntityName });
    QStringList contexts;
    // Documents collect the distinct, non-empty attribute contexts of all document types, so two
    // types that share one context add it only once.
    for (MOEntryType *type :
         ContextAdditions::fetchObjectsForEntityName<MOEntryType>(context, QString::fromLatin1(MOEntryType::kEntityName))) {
        if (!type->attributeContext().isEmpty() && !contexts.contains(type->attributeContext()))
            contexts.append(type->attributeContext());
    }
    return Predicate::parse(QStringLiteral("context in %@ and not name like '@*'"), { QVariant(contexts) });
}

QList<INReportColumn> columns(const INReportKind &kind, ManagedObjectContext &context, Error *error)
{
    QList<INReportColumn> result;
    // Without the field list there are no columns at all, and loadList reports into error.
    const std::optional<QList<CSVFieldInfo>> fields = CSVFieldInfo::loadList(kind.fieldListPath, error);
    if (!fields)
        return result;
    for (const CSVFieldInfo &field : *fields) {
        if (!field.excludeFromExport)
            result.append(keyPathColumn(field));
    }
    // Tax groups and custom fields report into their own error, so a failure there still leaves
    // the field-list columns in the result.
    Error readError;
    if (kind.targetEntityName == QLatin1String("Entry")) {
        for (MOTaxGroup *group : ContextAdditions::fetchObjectsForEntityName<MOTaxGroup>(context, kTaxGroupEntity, {}, {},
                                                                                          &readError))
            result.append(taxGroupColumn(group));
    }
    for (ManagedObject *object : ContextAdditions::fetchObjectsForEntityName(context, kAttributeEntity,
                                                                             customFieldPredicate(kind, context), &readError)) {
        // Objects under the Attribute entity that are not MOAttribute are skipped.
        if (auto *field = dynamic_cast<MOAttribute *>(object))
            result.append(customFieldColumn(field));
    }
    // The caller's error is set only here, after every column that could be built has been added.
    if (!readError.isNull())
        Error::set(error, readError);
    return result;
}

bool changeTouchesColumns(const INReportKind &kind, const ObjectsChange &change)
{
    // Custom fields matter for every kind; tax groups only for documents.
    QStringList entities{ kAttributeEntity };
    if (kind.targetEntityName == QLatin1String("Entry"))
        entities << kTaxGroupEntity;
    for (const QString &entity : entities) {
        // Any insertion or deletion of such an object adds or removes a column.
        if (touches(change.inserted, entity) || touches(change.deleted, entity))
            return true;
        // An update counts only when it changes "name" (the title, and for custom fields the
        // lookup key) or "context" (which kinds a field belongs to); a change to any other key
        // leaves the columns as they are.
        for (ManagedObject *object : change.updated) {
            if (object->entity().name() == entity
                && (change.changedKeys.value(object).contains(QStringLiteral("name"))
                    || change.changedKeys.value(object).contains(QStringLiteral("context"))))
                return true;
        }
    }
    return false;
}

} // namespace INReportColumns
