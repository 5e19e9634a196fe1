/*
 * Reads and writes named parameters through Parameter objects looked up by exact name in the
 * context. A write inserts the object the first time a name is used. Encoding and decoding of
 * values is left to MOParameter.
 */
#include "Model/Parameters/ContextParameters.h"

#include "Additions/ContextAdditions.h"
#include "Model/Entities/MOParameter.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

namespace ContextParameters {

MOParameter *parameterForName(ManagedObjectContext &context, const QString &name)
{
    // An empty name never matches, which also keeps setParameterObjectValue from creating a
    // nameless Parameter.
    if (name.isEmpty())
        return nullptr;
    return ContextAdditions::lastObjectWithValue<MOParameter>(context, QStringLiteral("name"), name);
}

void setParameterObjectValue(ManagedObjectContext &context, const QVariant &value, const QString &name)
{
    if (name.isEmpty())
        return;
    MOParameter *parameter = parameterForName(context, name);
    if (!parameter) {
        parameter = context.insertNewObject<MOParameter>(QString::fromLatin1(MOParameter::kEntityName));
        // When no object could be inserted, the value is dropped without notice.
        if (!parameter)
            return;
        parameter->setName(name);
    }
    MOParameter::setObjectValueForParameter(value, parameter);
}

QVariant parameterObjectValueForName(ManagedObjectContext &context, const QString &name)
{
    return MOParameter::objectValueForParameter(parameterForName(context, name));
}

} // namespace ContextParameters
