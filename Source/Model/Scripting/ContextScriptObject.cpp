/*
 * Gives scripts one operation, fetch, over a context held through a QPointer, so a call after the
 * context is destroyed throws a script error instead of reaching it. The script class is built
 * once and shared by every instance; its fetch reads the entity and the format as texts and hands
 * the remaining arguments to the predicate.
 */
#include "Model/Scripting/ContextScriptObject.h"

#include "Additions/ContextAdditions.h"
#include "Model/Scripting/INJavaScriptEngine.h"
#include "Model/Scripting/ScriptError.h"
#include "Platform/KeyValue/ValueComparison.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <QCoreApplication>

const QString ContextScriptObject::kScriptName = QStringLiteral("db");

namespace {

QString trContextObject(const char *text)
{
    return QCoreApplication::translate("ContextScriptObject", text);
}

// A missing or nil argument reads as empty text, so a fetch without a format asks for every
// object.
QString textArgument(const QVariantList &arguments, qsizetype index)
{
    const QVariant value = arguments.value(index);
    return ValueComparison::isNil(value) ? QString() : value.toString();
}

} // namespace

ContextScriptObject::ContextScriptObject(ManagedObjectContext &context)
    : m_context(&context)
{ }

void ContextScriptObject::exposeIn(INJavaScriptEngine &engine)
{
    engine.setScriptObject(*this, scriptClass(), kScriptName, ScriptAccess::ReadWrite);
}

QList<ManagedObject *> ContextScriptObject::fetch(const QString &entityName, const QString &format,
                                                  const QVariantList &arguments) const
{
    // The QPointer becomes null once the context is destroyed.
    if (!m_context)
        throw ScriptError(trContextObject("The database is closed."));
    if (entityName.isEmpty())
        throw ScriptError(trContextObject("fetch needs the name of an entity, such as \"Client\"."));
    // Filled by the fetch when it fails; an empty list alone does not mean failure.
    Error error;
    const QList<ManagedObject *> found
        = ContextAdditions::fetchObjectsForEntityName(*m_context, entityName, format, arguments, &error);
    // An empty answer is also what a failed fetch gives; the error tells the two apart.
    if (!error.isNull())
        throw ScriptError(error.localizedDescription());
    return found;
}

QVariant ContextScriptObject::valueForKey(const QString &) const
{
    return {};
}

std::shared_ptr<const ScriptClass> ContextScriptObject::scriptClass()
{
    // Built on the first call only; later calls answer the same class.
    static const std::shared_ptr<const ScriptClass> scriptClass = [] {
        ScriptClassTable table;
        table.className = QStringLiteral("ManagedObjectContext");
        table.operations = {
            { QStringLiteral("fetch"), ScriptOperation::Effect::Reads,
              [](KeyValueCoding &object, const QVariantList &arguments) {
                  const auto &context = dynamic_cast<const ContextScriptObject &>(object);
                  QVariantList objects;
                  // Arguments after the second fill the format: fetch("Client", "name == %@", x)
                  // passes [x].
                  for (ManagedObject *found :
                       context.fetch(textArgument(arguments, 0), textArgument(arguments, 1), arguments.mid(2)))
                      objects.append(found->toVariant());
                  return QVariant(objects);
              } },
        };
        return ScriptClass::make(table);
    }();
    return scriptClass;
}
