/*
 * Keeps one entity's counter and number format as per-database parameters and numbers new objects
 * with them. tearNextNumber reads "INCounter<key>", stores the incremented value back and returns
 * it. assignNextNumberToEntity makes a roll for the object's entity, tears a number, hands it and
 * the date to a token resolver, and resolves the format from "INNumberFormat<key>".
 */
#include "Model/Numbering/INNumberRoll.h"

#include "Model/ModelLog.h"
#include "Model/Parameters/ContextParameters.h"
#include "Platform/Core/Assert.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Tokens/VQTokenResolver.h"

const QString INNumberRoll::kCounterParameterPrefix = QStringLiteral("INCounter");
const QString INNumberRoll::kFormatParameterPrefix = QStringLiteral("INNumberFormat");
const QString INNumberRoll::kCounterPrefix = QStringLiteral("counter_");

INNumberRoll::INNumberRoll(ManagedObjectContext &context, const QString &key)
    : m_context(context)
    , m_key(key)
{ }

qint32 INNumberRoll::tearNextNumber()
{
    const QString name = kCounterParameterPrefix + m_key;
    const QVariant stored = ContextParameters::parameterObjectValueForName(m_context, name);
    bool ok = false;
    qint64 last = stored.toLongLong(&ok);
    // A stored value that is not a number is logged, but only when something was stored, and the
    // count restarts at 0, so the next number is 1.
    if (!ok) {
        if (stored.isValid())
            ModelLog::warning(QStringLiteral("Counter %1 holds no number, counting from 0").arg(name));
        last = 0;
    }
    // The numbered objects keep 32-bit counters.
    const qint32 next = qint32(last + 1);
    // Stored back straight away, so the counter has moved on even if formatting fails afterwards.
    ContextParameters::setParameterObjectValue(m_context, qint64(next), name);
    return next;
}

QString INNumberRoll::formatString() const
{
    return ContextParameters::parameterObjectValueForName(m_context, kFormatParameterPrefix + m_key).toString();
}

void INNumberRoll::assignNextNumberToEntity(ManagedObject &entity, const QDateTime &now)
{
    ManagedObjectContext *context = entity.managedObjectContext();
    AMBREL_ASSERT(context, "The object to number has no context");
    INNumberRoll roll(*context, entity.entity().name());
    VQTokenResolver resolver;
    resolver.setDate(now);
    const qint32 number = roll.tearNextNumber();
    resolver.addCounter(number, kCounterPrefix);

    const QString format = roll.formatString();
    // Starts empty rather than null, so a missing format leaves an empty number. Only a failed
    // resolve gives null, which clears nr below.
    QString nr = QStringLiteral("");
    if (!format.isEmpty()) {
        Error error;
        nr = resolver.resolveComposedString(format, &error);
        if (nr.isNull())
            ModelLog::error(QStringLiteral("ERROR: %1").arg(error.toString()));
    }
    entity.setValueForKey(number, QStringLiteral("counterValue"));
    entity.setValueForKey(nr.isNull() ? QVariant() : QVariant(nr), QStringLiteral("nr"));
}
