#include "Tokens/VQTokenFieldTransformer.h"

#include "Platform/Core/Assert.h"

const QString VQTokenFieldTransformer::kName = QStringLiteral("VQTokenFieldTransformerName");

QVariant VQTokenFieldTransformer::transformedValue(const QVariant &value) const
{
    if (!value.isValid())
        return QVariant();
    AMBREL_ASSERT(value.typeId() == QMetaType::QString, "NSString expected to transform");
    // A stored text that does not parse shows as an empty field; the error has nowhere to go.
    const std::optional<QVariantList> parts = m_parser.tokenize(value.toString());
    return parts ? QVariant(*parts) : QVariant();
}

QVariant VQTokenFieldTransformer::reverseTransformedValue(const QVariant &value) const
{
    if (!value.isValid())
        return QVariant();
    AMBREL_ASSERT(value.typeId() == QMetaType::QVariantList, "NSArray expected to transform");
    return m_parser.compose(value.toList());
}
