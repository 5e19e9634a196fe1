/*
 * Builds a placeholder catalogue from the readable JSON source of the catalogue, in the same way
 * the resource is made from it, so tests can check the two against each other. readSource loads
 * the JSON from sourcePath(), and catalogFromSource turns its "types", "groups" and "scopes"
 * sections into catalogue objects. placeholderFromSource makes each placeholder with fixed
 * separators and a value type chosen from its "kind".
 */
#include "Layout/Placeholders/PlaceholderCatalogSource.h"
#include "TestData.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace PlaceholderCatalogSource {

QString sourcePath()
{
    return testDataPath(QStringLiteral("../Source/Layout/Placeholders/Catalog/Ambrel.placeholders.json"));
}

QString resourceSourcePath()
{
    return testDataPath(QStringLiteral("../Resources/Ambrel.placeholders"));
}

QJsonObject readSource()
{
    QFile file(sourcePath());
    // A file that can't be opened gives an empty object. Text that isn't a JSON object also ends
    // up empty, through the null document's object().
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

namespace {

std::shared_ptr<ILPlaceholder> placeholderFromSource(const QJsonObject &entry)
{
    auto placeholder = ILPlaceholder::placeholderWithKeyPath(entry.value(QStringLiteral("keyPath")).toString(),
                                                             entry.value(QStringLiteral("objectKeyPath")).toString());
    // Fixed separators: the resource must not depend on the locale of the machine that made it.
    placeholder->setDecimalSep(QStringLiteral("."));
    placeholder->setDecimalGrp(QStringLiteral(","));
    // An absent "kind" counts as "text". "text" and any kind not listed below keep the value type
    // that placeholderWithKeyPath gave.
    const QString kind = entry.value(QStringLiteral("kind")).toString(QStringLiteral("text"));
    if (kind == QLatin1String("number")) {
        placeholder->setValueType(ILPlaceholder::NumberValue);
    } else if (kind == QLatin1String("date")) {
        placeholder->setValueType(ILPlaceholder::DateValue);
    } else if (kind == QLatin1String("amount")) {
        placeholder->setValueType(ILPlaceholder::DecimalValue);
        placeholder->setDecimalDisplayType(1);
    } else if (kind == QLatin1String("decimal")) {
        placeholder->setValueType(ILPlaceholder::DecimalValue);
        placeholder->setDecimalMinScale(0);
    }
    return placeholder;
}

} // namespace

std::shared_ptr<ILPlaceholderCatalog> catalogFromSource(const QJsonObject &source)
{
    auto catalog = std::make_shared<ILPlaceholderCatalog>();
    // Keyed by type name; each type keeps its placeholders in the order of its JSON array.
    QMap<QString, QList<ILPlaceholderCatalog::PlaceholderPtr>> types;
    const QJsonObject typeSource = source.value(QStringLiteral("types")).toObject();
    for (auto it = typeSource.begin(); it != typeSource.end(); ++it) {
        QList<ILPlaceholderCatalog::PlaceholderPtr> placeholders;
        for (const QJsonValue &entry : it.value().toArray())
            placeholders.append(placeholderFromSource(entry.toObject()));
        types.insert(it.key(), placeholders);
    }
    catalog->setTypes(types);

    const QJsonObject groupSource = source.value(QStringLiteral("groups")).toObject();
    // Builds a new group object on each call. A missing "name" falls back to the key, so a key
    // absent from "groups" still gives a group, named after the key and with no bindings. Each
    // binding is a two-element array, with the object first.
    const auto group = [&groupSource](const QString &key) {
        const QJsonObject entry = groupSource.value(key).toObject();
        auto made = std::make_shared<ILPlaceholderCatalogGroup>(entry.value(QStringLiteral("name")).toString(key));
        QList<ILPlaceholderCatalogGroup::BindingPtr> bindings;
        for (const QJsonValue &binding : entry.value(QStringLiteral("bindings")).toArray()) {
            const QJsonArray pair = binding.toArray();
            const QString object = pair.at(0).toString();
            bindings.append(std::make_shared<ILPlaceholderCatalogBinding>(object.isEmpty() ? QString() : object,
                                                                          pair.at(1).toString()));
        }
        made->setBindings(bindings);
        return made;
    };

    QList<ILPlaceholderCatalog::ScopeInfoPtr> infos;
    for (const QJsonValue &value : source.value(QStringLiteral("scopes")).toArray()) {
        const QJsonObject entry = value.toObject();
        // One entry can list several scope names that share its groups and outlets. Each name gets
        // its own info, and its groups are rebuilt, so no two infos share group objects. For
        // example, scopes ["A","B"] with groups ["g"] give two infos, each with its own copy of
        // "g".
        for (const QJsonValue &scope : entry.value(QStringLiteral("scopes")).toArray()) {
            auto info = std::make_shared<ILPlaceholderCatalogScopeInfo>(scope.toString());
            QList<ILPlaceholderCatalogGroup::GroupPtr> groups;
            for (const QJsonValue &name : entry.value(QStringLiteral("groups")).toArray())
                groups.append(group(name.toString()));
            info->setGroups(groups);
            QList<ILPlaceholderCatalogScopeInfo::OutletPtr> outlets;
            // Each outlet is a two-element array, passed to the outlet in array order.
            for (const QJsonValue &outlet : entry.value(QStringLiteral("outlets")).toArray()) {
                const QJsonArray pair = outlet.toArray();
                outlets.append(std::make_shared<ILPlaceholderCatalogScriptObjectOutlet>(pair.at(0).toString(),
                                                                                        pair.at(1).toString()));
            }
            info->setScriptObjectOutlets(outlets);
            infos.append(info);
        }
    }
    catalog->setScopeInfos(infos);
    return catalog;
}

} // namespace PlaceholderCatalogSource
