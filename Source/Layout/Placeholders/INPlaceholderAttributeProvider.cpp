#include "Layout/Placeholders/INPlaceholderAttributeProvider.h"

#include "Additions/ContextAdditions.h"
#include "Model/Entities/MOAttribute.h"
#include "Model/Entities/MOEntryType.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

const QString INPlaceholderAttributeProvider::kEntryContext = QStringLiteral("Entry");

INPlaceholderAttributeProvider::INPlaceholderAttributeProvider(ManagedObjectContext &context)
    : m_context(&context)
{ }

ManagedObjectContext *INPlaceholderAttributeProvider::managedObjectContext() const
{
    return m_context;
}

QStringList INPlaceholderAttributeProvider::attributeNamesForContext(const QString &context) const
{
    if (!m_context)
        return {};
    QVariantList contexts;
    if (context == kEntryContext) {
        for (MOEntryType *type : ContextAdditions::fetchObjectsForEntityName<MOEntryType>(
                 *m_context, QString::fromLatin1(MOEntryType::kEntityName))) {
            const QString typeContext = type->attributeContext();
            if (!typeContext.isNull() && !contexts.contains(typeContext))
                contexts.append(typeContext);
        }
    } else {
        contexts.append(context);
    }
    // Contexts match exactly, as custom fields are found everywhere else: a document type's context is
    // the user's text, where "*" or "?" must not reach the fields of other contexts.
    const QList<MOAttribute *> fields = ContextAdditions::fetchObjectsForEntityName<MOAttribute>(
        *m_context, QString::fromLatin1(MOAttribute::kEntityName),
        QStringLiteral("context IN %@ AND name != nil AND name != '' AND NOT (name BEGINSWITH %@)"),
        { contexts, QStringLiteral("@") });
    QStringList names;
    // A field of the same name in several document types is one placeholder: it reads each document's own.
    for (const MOAttribute *field : fields) {
        if (!names.contains(field->name()))
            names.append(field->name());
    }
    return names;
}
