/*
 * Accessors for a custom field's attributes and its values, and a store query listing one
 * attribute context's user fields. A field counts as internal when its name starts with "@", and
 * userAttributes leaves those out in SQL by the same rule.
 */
#include "Model/Entities/MOAttribute.h"

#include "Model/Entities/MOAttributeValue.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

QString MOAttribute::context() const
{
    return stringValue(QStringLiteral("context"));
}

void MOAttribute::setContext(const QString &value)
{
    setStringValue(value, QStringLiteral("context"));
}

QString MOAttribute::name() const
{
    return stringValue(QStringLiteral("name"));
}

void MOAttribute::setName(const QString &value)
{
    setStringValue(value, QStringLiteral("name"));
}

int MOAttribute::type() const
{
    return intValue(QStringLiteral("type"));
}

void MOAttribute::setType(int value)
{
    setIntValue(value, QStringLiteral("type"));
}

int MOAttribute::order() const
{
    return intValue(QStringLiteral("order"));
}

void MOAttribute::setOrder(int value)
{
    setIntValue(value, QStringLiteral("order"));
}

bool MOAttribute::visible() const
{
    return boolValue(QStringLiteral("visible"));
}

void MOAttribute::setVisible(bool value)
{
    setBoolValue(value, QStringLiteral("visible"));
}

QString MOAttribute::defaultValue() const
{
    return stringValue(QStringLiteral("defaultValue"));
}

void MOAttribute::setDefaultValue(const QString &value)
{
    setStringValue(value, QStringLiteral("defaultValue"));
}

QList<MOAttributeValue *> MOAttribute::values() const
{
    return relatedObjects<MOAttributeValue>(QStringLiteral("values"));
}

void MOAttribute::addToValues(MOAttributeValue *object)
{
    addObject(QStringLiteral("values"), object);
}

void MOAttribute::removeFromValues(MOAttributeValue *object)
{
    removeObject(QStringLiteral("values"), object);
}

bool MOAttribute::isInternal() const
{
    // A plain prefix test: "@total" is internal, "total@" is not, and an empty name is not
    // internal.
    return name().startsWith(QLatin1Char('@'));
}

QList<MOAttribute *> MOAttribute::userAttributes(ManagedObjectContext &context, const QString &attributeContext,
                                                 Shown shown)
{
    // Both formats drop names beginning with "@", the rule isInternal applies in memory, so the
    // store and isInternal agree; VisibleOnly also requires visible == YES.
    const QString format = shown == Shown::VisibleOnly
        ? QStringLiteral("context == %@ AND visible == YES AND NOT name BEGINSWITH %@")
        : QStringLiteral("context == %@ AND NOT name BEGINSWITH %@");
    // The arguments fill the %@ placeholders in order: the attribute context first, then "@". The
    // rows come back sorted by the order attribute.
    const FetchRequest request(QString::fromLatin1(kEntityName),
                               Predicate::parse(format, { attributeContext, QStringLiteral("@") }),
                               { SortDescriptor(QStringLiteral("order")) });
    QList<MOAttribute *> attributes;
    // The fetch takes no Error, so a failed read yields an empty list. Objects that are not
    // MOAttribute are skipped, so the list can be shorter than the rows matched.
    for (ManagedObject *object : context.executeFetchRequest(request))
        if (auto *attribute = dynamic_cast<MOAttribute *>(object))
            attributes.append(attribute);
    return attributes;
}
