/*
 * Builds the document-type row of the predicate editor. One fetch of the context's types that are
 * not attachments, sorted by label regardless of case, gives the row both its constants and their
 * titles, in the same order.
 */
#include "Workbench/SmartCollections/INEntryTypeRowTemplate.h"

#include "Model/Entities/MOEntryType.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

const QString INEntryTypeRowTemplate::kKeyPath = QStringLiteral("entryType.uniqueID");

// The two lists run in parallel: the row shows labels[i] and stands for uniqueIDs[i]. The only
// operators are equality and inequality on kKeyPath.
INEntryTypeRowTemplate::INEntryTypeRowTemplate(QVariantList uniqueIDs, QStringList labels)
    : PredicateRowTemplate({ kKeyPath },
                           { { ComparisonPredicate::Operator::EqualTo, QStringLiteral("is") },
                             { ComparisonPredicate::Operator::NotEqualTo, QStringLiteral("is not") } },
                           RightKind::Constants, std::move(uniqueIDs), std::move(labels))
{ }

std::shared_ptr<const INEntryTypeRowTemplate> INEntryTypeRowTemplate::make(ManagedObjectContext &context)
{
    // A type whose isAttachable is unset counts as not attachable, just like one set to NO.
    const FetchRequest request(QString::fromLatin1(MOEntryType::kEntityName),
                               Predicate::parse(QStringLiteral("isAttachable == nil OR isAttachable == NO")),
                               { SortDescriptor(QStringLiteral("label"), true, SortDescriptor::Comparison::CaseInsensitive) });
    QVariantList uniqueIDs;
    QStringList labels;
    // Each fetched object is taken as an MOEntryType, since the request names that entity alone.
    for (ManagedObject *object : context.executeFetchRequest(request)) {
        const auto *type = static_cast<const MOEntryType *>(object);
        uniqueIDs.append(type->uniqueID());
        labels.append(type->label());
    }
    return std::make_shared<const INEntryTypeRowTemplate>(std::move(uniqueIDs), std::move(labels));
}
