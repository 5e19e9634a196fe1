/*
 * Copies the values a layout render reads out of a data source into detached values, so the render
 * can run apart from the live objects. take first turns the wanted key paths into, per object
 * path, the keys to copy, then sends the source's values and each row's objects through detach,
 * which replaces every object with a LayoutValueSnapshotNode holding only those keys. The nodes
 * are owned by the snapshot and only pointed to from the copied values, so the snapshot must
 * outlive any render of its data. missedKeyPaths then gathers the paths the nodes were asked for
 * but do not hold.
 */
#include "Workbench/Sending/LayoutValueSnapshot.h"

#include "Layout/DataSources/ILDataSourceRow.h"
#include "Model/Scripting/AttributeValueCoding.h"
#include "Platform/KeyValue/KeyValueCoding.h"

#include <QHash>

#include <exception>

const QString LayoutValueSnapshot::kFieldPrefix = QStringLiteral("@field:");

// One stored object as the rendering sees it: the keys copied, and a note of every other key asked.
class LayoutValueSnapshotNode : public KeyValueCoding, public AttributeValueCoding
{
public:
    explicit LayoutValueSnapshotNode(QString path) : m_path(std::move(path)) { }

    // Copied keys answer first, then keys the live object did not know; anything else is recorded
    // as missed and answers an empty value.
    QVariant valueForKey(const QString &key) const override
    {
        if (const auto found = m_values.constFind(key); found != m_values.cend())
            return *found;
        // A key the object did not know stays unknown, so the rendering reports it as the live one does.
        if (m_undefinedKeys.contains(key))
            return KeyValueCoding::valueForUndefinedKey(key);
        m_missed.insert(m_path + QLatin1Char('.') + key);
        return {};
    }
    // Read-only: writes are dropped.
    void setValueForKey(const QVariant &, const QString &) override { }

    QVariant valueForAttributeName(const QString &name) const override
    {
        if (const auto found = m_fields.constFind(name); found != m_fields.cend())
            return *found;
        // Recorded in the form detach reads back: path "entry" and name "Total" give
        // "entry.@field:Total".
        m_missed.insert(m_path + QLatin1Char('.') + LayoutValueSnapshot::kFieldPrefix + name);
        return {};
    }
    void setValueForAttributeName(const QVariant &, const QString &) override { }

    const QString m_path;
    QHash<QString, QVariant> m_values;
    QSet<QString> m_undefinedKeys;
    QHash<QString, QVariant> m_fields;
    // Mutable because the lookups are const yet record their misses.
    mutable LayoutValueSnapshot::WantedKeyPaths m_missed;
};

namespace {

// Any failure while copying: the snapshot is not taken.
struct UnreadableValue : std::exception
{ };

} // namespace

LayoutValueSnapshot::~LayoutValueSnapshot() = default;

std::unique_ptr<LayoutValueSnapshot> LayoutValueSnapshot::take(const ILDataSource &source, const WantedKeyPaths &wanted)
{
    std::unique_ptr<LayoutValueSnapshot> snapshot(new LayoutValueSnapshot);
    // Every key along a wanted path is wanted too: "entry.client.company" needs "client" of "entry".
    for (const QString &keyPath : wanted) {
        // For "entry.client.company" the first dot adds key "client" under "entry" and the second
        // adds "company" under "entry.client"; a path that starts with a dot adds nothing.
        for (qsizetype dot = keyPath.indexOf(QLatin1Char('.')); dot > 0; dot = keyPath.indexOf(QLatin1Char('.'), dot + 1)) {
            const qsizetype next = keyPath.indexOf(QLatin1Char('.'), dot + 1);
            const QString key = keyPath.mid(dot + 1, next < 0 ? -1 : next - dot - 1);
            QStringList &keys = snapshot->m_wantedKeysByPath[keyPath.left(dot)];
            if (!keys.contains(key))
                keys.append(key);
        }
    }
    // An UnreadableValue from detach, or any other std::exception, drops the whole snapshot and
    // take returns null.
    try {
        ILDataSource &copy = snapshot->m_dataSource;
        copy.setNumberFormatter(source.numberFormatter());
        QVariantMap values;
        for (auto it = source.values().cbegin(); it != source.values().cend(); ++it)
            values.insert(it.key(), snapshot->detach(it.value(), it.key()));
        copy.setValues(values);
        QList<std::shared_ptr<ILDataSourceRow>> rows;
        rows.reserve(source.rows().size());
        for (const auto &row : source.rows()) {
            QVariantMap objects;
            for (auto it = row->objects().cbegin(); it != row->objects().cend(); ++it)
                objects.insert(it.key(), snapshot->detach(it.value(), it.key()));
            auto detached = std::make_shared<ILDataSourceRow>(row->rowID(), objects, row->type());
            detached->setNumberFormatter(row->numberFormatter());
            rows.append(detached);
        }
        copy.setRows(rows);
    } catch (const std::exception &) {
        return nullptr;
    }
    return snapshot;
}

QVariant LayoutValueSnapshot::detach(const QVariant &value, const QString &path)
{
    // Only keys wanted at this exact path are copied; an object at a path nobody asked for becomes
    // an empty node that records every key asked of it.
    if (KeyValueCoding *object = KeyValue::object(value)) {
        auto node = std::make_unique<LayoutValueSnapshotNode>(path);
        const QStringList keys = m_wantedKeysByPath.value(path);
        for (const QString &key : keys) {
            if (key.startsWith(kFieldPrefix)) {
                auto *fields = dynamic_cast<AttributeValueCoding *>(object);
                const QString name = key.mid(kFieldPrefix.size());
                // Without attribute access the field is stored as an empty value, so it counts as
                // copied, not missed.
                node->m_fields.insert(name, fields ? detach(fields->valueForAttributeName(name), path + QLatin1Char('.') + key)
                                                   : QVariant());
                continue;
            }
            // Tells a key the object does not know apart from a key whose value is merely empty.
            KeyValue::UndefinedKeyRecorder undefined;
            const QVariant keyValue = object->valueForKey(key);
            if (undefined.hasUndefinedKey())
                node->m_undefinedKeys.insert(key);
            else
                node->m_values.insert(key, detach(keyValue, path + QLatin1Char('.') + key));
        }
        // The raw pointer goes into the value while ownership stays in m_nodes.
        LayoutValueSnapshotNode *made = node.get();
        m_nodes.push_back(std::move(node));
        return KeyValue::fromObject(made);
    }
    if (value.metaType() == QMetaType::fromType<QVariantList>()) {
        // To-many: every element at the path of the relationship.
        QVariantList elements;
        const QVariantList list = value.toList();
        elements.reserve(list.size());
        // Elements keep the list's own path, so the keys wanted under "entry.items" apply to each
        // element.
        for (const QVariant &element : list)
            elements.append(detach(element, path));
        return elements;
    }
    if (value.metaType() == QMetaType::fromType<QVariantMap>()) {
        QVariantMap record;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            record.insert(it.key(), detach(it.value(), path + QLatin1Char('.') + it.key()));
        return record;
    }
    // A pointer cannot be copied without its target, so it aborts the snapshot.
    if (value.metaType().flags().testFlag(QMetaType::PointerToQObject) || value.metaType().flags().testFlag(QMetaType::IsPointer))
        throw UnreadableValue();
    return value;
}

LayoutValueSnapshot::WantedKeyPaths LayoutValueSnapshot::missedKeyPaths() const
{
    // The misses of every node, joined into one collection.
    WantedKeyPaths missed;
    for (const auto &node : m_nodes)
        missed.unite(node->m_missed);
    return missed;
}
