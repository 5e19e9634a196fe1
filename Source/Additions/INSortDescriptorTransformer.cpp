/*
 * Converts between the stored record of a sort order and a QList<SortDescriptor>, leaving the
 * record format to UserDefaultsAdditions. registerValueTransformer installs one instance under
 * kName.
 */
#include "Additions/INSortDescriptorTransformer.h"

#include "Additions/UserDefaultsAdditions.h"
#include "Model/ModelLog.h"
#include "Platform/Core/Assert.h"

const QString INSortDescriptorTransformer::kName = QStringLiteral("INSortDescriptorTransformerName");

void INSortDescriptorTransformer::registerValueTransformer()
{
    setValueTransformer(std::make_shared<INSortDescriptorTransformer>(), kName);
}

QVariant INSortDescriptorTransformer::transformedValue(const QVariant &value) const
{
    if (!value.isValid())
        return QVariant();
    QList<SortDescriptor> descriptors;
    // A value that is not a map is logged and still answers an empty list, not null, so the caller
    // sees no order rather than an unset value.
    if (value.typeId() != QMetaType::QVariantMap)
        ModelLog::warning(QStringLiteral("Ignoring a stored sort order of type %1").arg(QString::fromLatin1(value.typeName())));
    else if (const std::optional<SortDescriptor> descriptor = UserDefaultsAdditions::sortDescriptorFromStoredForm(value))
        descriptors.append(*descriptor);
    return QVariant::fromValue(descriptors);
}

QVariant INSortDescriptorTransformer::reverseTransformedValue(const QVariant &value) const
{
    if (!value.isValid())
        return QVariant();
    // The assertion rejects any value that cannot become a descriptor list before it is converted.
    AMBREL_ASSERT(value.canConvert<QList<SortDescriptor>>(), "NSSortDescriptor expected to transform");
    const QList<SortDescriptor> descriptors = value.value<QList<SortDescriptor>>();
    // Only the first descriptor is stored; any later ones in the list are dropped.
    if (descriptors.isEmpty())
        return QVariant();
    return UserDefaultsAdditions::storedFormOfSortDescriptor(descriptors.first());
}
