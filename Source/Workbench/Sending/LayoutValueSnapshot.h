// A detached copy of what a rendering reads from stored objects, so that a layout can be rendered on
// another thread while the user goes on editing: the data source's values and rows, each stored object
// replaced by a node that holds only the keys wanted of an object at that key path (its values copied,
// its related objects again nodes, its custom fields by name). What is wanted is learnt: a key the
// rendering asks of a node that was not copied is answered with nothing and noted as missed, and the
// caller, seeing misses, discards that rendering and takes the next snapshot with those keys too.
//
// Taken on the thread of the objects' context; read by one rendering thread afterwards, and its misses
// read back by the taker once that rendering has ended.
#pragma once

#include "Layout/DataSources/ILDataSource.h"

#include <QSet>
#include <QString>

#include <memory>
#include <vector>

class LayoutValueSnapshotNode;

class LayoutValueSnapshot
{
public:
    // Key paths wanted from the rendering's names ("entry.client.company", "lineItem.title"; to-many
    // elements share their path: "entry.lineItems.title"; custom fields "entry.@field:Colour").
    using WantedKeyPaths = QSet<QString>;
    static const QString kFieldPrefix; // "@field:"

    // Copies the data source; null when a value could not be read or copied (the rendering then stays
    // with the live objects).
    static std::unique_ptr<LayoutValueSnapshot> take(const ILDataSource &source, const WantedKeyPaths &wanted);
    ~LayoutValueSnapshot();

    const ILDataSource &dataSource() const { return m_dataSource; }
    // The key paths the rendering asked for beyond the snapshot; read once the rendering has ended.
    WantedKeyPaths missedKeyPaths() const;

private:
    LayoutValueSnapshot() = default;
    QVariant detach(const QVariant &value, const QString &path);

    ILDataSource m_dataSource;
    QHash<QString, QStringList> m_wantedKeysByPath;
    std::vector<std::unique_ptr<LayoutValueSnapshotNode>> m_nodes;
};
