/*
 * Turns one sync change set into a three-column table: the kind of change, the object's name and
 * its new values as text. setChangeSet flattens the inserted, updated and deleted objects into Row
 * entries and sorts them once. data() names an object and words its values only when a cell is
 * asked for. Object names are cached in m_objectTexts, so each object reads the store at most once
 * until the next change set. A value of a to-one relationship holds the related object's id and is
 * shown as that object's name.
 */
#include "Workbench/Settings/INSyncChangesModel.h"

#include "Model/Identity/SPUniqueIDGenerator.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/ObjectStore/RelationshipDescription.h"
#include "Sync/Decisions/SPSyncObjectText.h"

#include <algorithm>
#include <tuple>

namespace {

// The id says which object it is; the reader sees the object's name instead.
const QLatin1String kUniqueIDKey("uniqueID");
// A value longer than this is cut in the list; the tool tip holds it whole.
constexpr qsizetype kMaxValueLength = 60;

// Newlines become spaces so a value keeps to one line. A text over the limit is cut to 59
// characters plus an ellipsis, so it ends exactly 60 long: a 75-character value shows 59
// characters and "…".
QString oneLine(QString text)
{
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.size() > kMaxValueLength ? text.left(kMaxValueLength - 1) + QChar(0x2026) : text;
}

} // namespace

INSyncChangesModel::INSyncChangesModel(ManagedObjectContext &context, QObject *parent)
    : QAbstractTableModel(parent)
    , m_context(context)
{
}

void INSyncChangesModel::setChangeSet(const SPChangeSet &changeSet)
{
    // The whole list is replaced, so a model reset is used rather than row inserts. The name cache
    // goes with the old rows, so names are read afresh for the new set.
    beginResetModel();
    m_rows.clear();
    m_objectTexts.clear();
    for (auto it = changeSet.insertedObjects().cbegin(); it != changeSet.insertedObjects().cend(); ++it)
        m_rows.append({ Kind::Added, it.key(), it.value() });
    for (auto it = changeSet.updatedObjects().cbegin(); it != changeSet.updatedObjects().cend(); ++it)
        m_rows.append({ Kind::Changed, it.key(), it.value() });
    // Deleted objects carry no values, so their Values cell is empty.
    for (const QString &id : changeSet.deletedObjects())
        m_rows.append({ Kind::Deleted, id, {} });
    // Added, changed, deleted; each by entity, so objects of one kind stand together.
    std::stable_sort(m_rows.begin(), m_rows.end(), [](const Row &a, const Row &b) {
        // The sort key is kind (in enum order: added, changed, deleted), then the entity taken
        // from the id, then the id. An added unit therefore comes before a changed customer,
        // whatever the entities. stable_sort keeps equal keys in the order they were collected.
        const QString entityA = SPUniqueIDGenerator::entityNameFromUniqueID(a.objectID);
        const QString entityB = SPUniqueIDGenerator::entityNameFromUniqueID(b.objectID);
        return std::tie(a.kind, entityA, a.objectID) < std::tie(b.kind, entityB, b.objectID);
    });
    endResetModel();
}

int INSyncChangesModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int INSyncChangesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString INSyncChangesModel::objectText(const QString &uniqueID) const
{
    // The cache is mutable so a const data() can fill it. insert returns the iterator of the new
    // entry, so both paths end at the same dereference.
    auto cached = m_objectTexts.constFind(uniqueID);
    if (cached == m_objectTexts.cend())
        cached = m_objectTexts.insert(uniqueID, SPSyncObjectText::objectText(m_context, uniqueID));
    return *cached;
}

bool INSyncChangesModel::isToOne(const Row &row, const QString &key) const
{
    // The entity is looked up by the name encoded in the row's id. A missing coordinator, entity
    // or relationship answers false, and the value is then worded as a plain value.
    const PersistentStoreCoordinator *coordinator = m_context.persistentStoreCoordinator();
    const EntityDescription *entity
        = coordinator ? coordinator->model().entity(SPUniqueIDGenerator::entityNameFromUniqueID(row.objectID)) : nullptr;
    const RelationshipDescription *relationship = entity ? entity->relationship(key) : nullptr;
    return relationship && !relationship->toMany;
}

QStringList INSyncChangesModel::valueTexts(const Row &row) const
{
    QStringList texts;
    for (auto it = row.values.cbegin(); it != row.values.cend(); ++it) {
        // The object column already names the object, so its id is not repeated among the values.
        if (it.key() == kUniqueIDKey)
            continue;
        // A new object's unset properties say nothing.
        if (row.kind == Kind::Added && SPChangeSet::isClearedValue(it.value()))
            continue;
        // A cleared to-one value is worded as a value, not looked up as an object id.
        const QString value = isToOne(row, it.key()) && !SPChangeSet::isClearedValue(it.value())
            ? objectText(it.value().toString())
            : SPSyncObjectText::valueText(m_context, it.value());
        texts.append(QStringLiteral("%1: %2").arg(it.key(), value));
    }
    return texts;
}

QVariant INSyncChangesModel::data(const QModelIndex &index, int role) const
{
    // Only display and tool-tip roles carry text. Any other role, or a row beyond the list, gives
    // an empty variant.
    if (!index.isValid() || index.row() >= m_rows.size() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    const Row &row = m_rows[index.row()];
    switch (index.column()) {
    case Change:
        switch (row.kind) {
        case Kind::Added:
            return localizedAppString(QStringLiteral("Added"));
        case Kind::Changed:
            return localizedAppString(QStringLiteral("Changed"));
        case Kind::Deleted:
            return localizedAppString(QStringLiteral("Deleted"));
        }
        // Reached only if the kind matches none of the cases above.
        return {};
    case Object:
        return objectText(row.objectID);
    case Values: {
        const QStringList texts = valueTexts(row);
        // The tool tip shows each value whole, one per line. The cell shows each one cut by
        // oneLine, joined by commas.
        if (role == Qt::ToolTipRole)
            return texts.join(QLatin1Char('\n'));
        QStringList shown;
        for (const QString &text : texts)
            shown.append(oneLine(text));
        return shown.join(QStringLiteral(", "));
    }
    default:
        return {};
    }
}

QVariant INSyncChangesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only the horizontal header has titles; the rows are unnumbered.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Change:
        return localizedAppString(QStringLiteral("Change"));
    case Object:
        return localizedAppString(QStringLiteral("Object"));
    case Values:
        return localizedAppString(QStringLiteral("New Values"));
    default:
        return {};
    }
}
