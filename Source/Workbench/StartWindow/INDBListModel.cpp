/*
 * Shows the local manager's database list as rows. Each row is read from the manager on demand and
 * no copy is held, so a full reset on every list change keeps views in step.
 */
#include "Workbench/StartWindow/INDBListModel.h"

#include "Platform/Foundation/StringTables.h"
#include "Storage/Package/INDBLocationCoordinator.h"
#include "Workbench/StartWindow/INDBLocalManager.h"

#include <QDir>

INDBListModel::INDBListModel(INDBLocalManager &manager, INDocumentController &controller, QObject *parent)
    : QAbstractListModel(parent)
    , m_manager(manager)
    , m_controller(controller)
{
    // The list is small (the databases of one user): a change resets it.
    connect(&manager, &INDBLocalManager::databaseBundlesChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

int INDBListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_manager.databaseBundles().size());
}

INDBLocationCoordinator *INDBListModel::bundleAt(int row) const
{
    const auto &bundles = m_manager.databaseBundles();
    // A negative or out-of-range row gives null, and data() answers that with an empty variant.
    return row >= 0 && size_t(row) < bundles.size() ? bundles[size_t(row)].get() : nullptr;
}

QVariant INDBListModel::data(const QModelIndex &index, int role) const
{
    const INDBLocationCoordinator *bundle = index.isValid() ? bundleAt(index.row()) : nullptr;
    if (!bundle)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return bundle->imageTitle();
    case Qt::DecorationRole:
        return databaseIcon();
    case Qt::ToolTipRole: {
        // The tool tip gains a second line when the database opens at start-up.
        const QString path = QDir::toNativeSeparators(bundle->path());
        return bundle->opensOnStartUp(m_controller)
            ? localizedAppString(QStringLiteral("%1\nOpens at start-up")).arg(path)
            : path;
    }
    // PathRole answers the bundle's imageUID.
    case PathRole:
        return bundle->imageUID();
    case OpensOnStartUpRole:
        return bundle->opensOnStartUp(m_controller);
    default:
        return {};
    }
}

QIcon INDBListModel::databaseIcon()
{
    // Loaded once, on the first call, and shared by every row.
    static const QIcon icon(QStringLiteral(":/Images/ambreldb.svg"));
    return icon;
}
