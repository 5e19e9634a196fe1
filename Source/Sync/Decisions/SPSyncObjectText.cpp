/*
 * Turns unique ids and change-set values into short texts for sync's lists. objectText names an
 * object by its entity and the first non-empty value among a fixed list of naming attributes, or
 * marks it deleted when the id no longer resolves. valueText tests a value's type step by step and
 * falls back to objectText for strings that name an existing object.
 */
#include "Sync/Decisions/SPSyncObjectText.h"

#include "Model/Identity/SPUniqueIDGenerator.h"
#include "Model/Sync/ContextSync.h"
#include "Model/Sync/SPChangeSet.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Tokens/VQToken.h"
#include "Tokens/VQTokenParser.h"

#include <QDateTime>
#include <QLocale>

namespace {

// The values that name an object, in the order they are tried.
const char *const kNamingKeys[] = { "company", "lastName", "subject", "title", "name", "label", "displayString", "code", "nr" };

} // namespace

QString SPSyncObjectText::objectText(ManagedObjectContext &context, const QString &uniqueID)
{
    // The entity name comes from the id itself, so it is known even for an object that is gone.
    const QString entity = SPUniqueIDGenerator::entityNameFromUniqueID(uniqueID);
    if (ManagedObject *object = ContextSync::objectForUniqueID(context, uniqueID)) {
        // Keys the entity lacks are skipped, and the first key with non-empty text wins. For
        // example, an object with an empty "company" but a set "lastName" shows as its entity
        // followed by the quoted last name.
        for (const char *key : kNamingKeys) {
            if (!object->entity().attribute(QLatin1String(key)))
                continue;
            const QString text = object->valueForKey(QLatin1String(key)).toString();
            if (!text.isEmpty())
                return QStringLiteral("%1 “%2”").arg(entity, text);
        }
        // An object with none of the naming values set shows only as its entity name.
        return entity;
    }
    // When the id yields no entity name, the raw id is shown in its place.
    return localizedAppString(QStringLiteral("%1 (deleted)")).arg(entity.isEmpty() ? uniqueID : entity);
}

QString SPSyncObjectText::valueText(ManagedObjectContext &context, const QVariant &value)
{
    if (!value.isValid() || SPChangeSet::isClearedValue(value))
        return localizedAppString(QStringLiteral("(none)"));
    // A map or a list holds a set of dropped changes rather than one value, so it is summed up in
    // words.
    if (value.metaType().id() == QMetaType::QVariantMap || value.metaType().id() == QMetaType::QVariantList)
        return localizedAppString(QStringLiteral("its changes"));
    // Pictures and files: their bytes say nothing to a reader.
    if (value.metaType().id() == QMetaType::QByteArray)
        return localizedAppString(QStringLiteral("%1 bytes of data")).arg(QLocale().toString(value.toByteArray().size()));
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return value.value<Decimal>().toString();
    if (value.metaType().id() == QMetaType::QDateTime)
        return QLocale().toString(value.toDateTime().toLocalTime(), QLocale::ShortFormat);
    // A string is read as an object only if it parses as a unique id and its object still exists.
    // Otherwise it is shown as text further down.
    if (value.metaType().id() == QMetaType::QString && !SPUniqueIDGenerator::entityNameFromUniqueID(value.toString()).isEmpty()
        && ContextSync::objectForUniqueID(context, value.toString()))
        return objectText(context, value.toString());
    // A composed token string (a unit's display format, a template text) reads as the field shows it:
    // its text with each token's title in its place.
    if (value.metaType().id() == QMetaType::QString && value.toString().startsWith(QLatin1String("<t>"))) {
        // A string that fails to tokenize falls through to its plain text.
        if (const std::optional<QVariantList> parts = VQTokenParser().tokenize(value.toString())) {
            QString text;
            for (const QVariant &part : *parts)
                text += VQToken::isToken(part) ? QStringLiteral("‹%1›").arg(part.value<VQToken>().tokenTitle()) : part.toString();
            return text;
        }
    }
    return value.toString();
}
