/*
 * Fills a combo box from a list of sources, which are array or tree controllers. Each source adds
 * one item per object, with its icon, the object as item data, and a title read at the source's
 * key path. Any change in a watched controller, or in the placeholder, calls rebuildMenu.
 * rebuildMenu empties the box with signals blocked, adds the placeholder, then adds each non-empty
 * source after a separator, and finally reselects the previous object. A delegate indents tree
 * items by level and draws separators as lines.
 */
#include "ViewsAndControls/Controls/VQMultipleEntitiesPopUpButton.h"

#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/KeyValue/ValueComparison.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "ViewsAndControls/Controllers/TreeController.h"

#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

namespace {

constexpr int kIndentationStep = 16;
// The object is stored in Qt::UserRole, the role that addItem's data argument fills, so itemData
// reads it back.
constexpr int kObjectRole = Qt::UserRole;

// Draws the menu's entries indented by their level, and separators as a line.
class IndentingDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (isSeparator(index)) {
            painter->save();
            painter->setPen(option.palette.color(QPalette::Mid));
            const int y = option.rect.center().y();
            painter->drawLine(option.rect.left() + 4, y, option.rect.right() - 4, y);
            painter->restore();
            return;
        }
        QStyleOptionViewItem indented = option;
        // For example, an item at level 2 starts 32 pixels right of the row's left edge.
        indented.rect.setLeft(option.rect.left()
                              + kIndentationStep * index.data(VQMultipleEntitiesPopUpButton::kIndentationRole).toInt());
        QStyledItemDelegate::paint(painter, indented, index);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Separators get a fixed 7-pixel height, enough for the line drawn at their middle.
        if (isSeparator(index))
            return QSize(0, 7);
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // The width grows by the same indent so the popup stays wide enough for the text of deep
        // items.
        size.rwidth() += kIndentationStep * index.data(VQMultipleEntitiesPopUpButton::kIndentationRole).toInt();
        return size;
    }

private:
    static bool isSeparator(const QModelIndex &index)
    {
        // QComboBox marks rows added by insertSeparator with this description.
        return index.data(Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator");
    }
};

} // namespace

VQMultipleEntitiesPopUpButton::VQMultipleEntitiesPopUpButton(QWidget *parent)
    : QComboBox(parent)
{
    setItemDelegate(new IndentingDelegate(this));
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated is emitted for the user's choice, not for setCurrentIndex or clear, so rebuilds
    // and selectObject do not emit selectedObjectChanged.
    connect(this, &QComboBox::activated, this, &VQMultipleEntitiesPopUpButton::selectedObjectChanged);
}

VQMultipleEntitiesPopUpButton::~VQMultipleEntitiesPopUpButton() = default;

void VQMultipleEntitiesPopUpButton::watch(QObject *controller)
{
    // Controllers tell a new arrangement with arrangedObjectsChanged; a reset says the same.
    if (auto *array = qobject_cast<ArrayController *>(controller)) {
        connect(array, &ArrayController::arrangedObjectsChanged, this, &VQMultipleEntitiesPopUpButton::rebuildMenu);
        connect(array, &QAbstractItemModel::modelReset, this, &VQMultipleEntitiesPopUpButton::rebuildMenu);
    } else if (auto *tree = qobject_cast<TreeController *>(controller)) {
        connect(tree, &TreeController::arrangedObjectsChanged, this, &VQMultipleEntitiesPopUpButton::rebuildMenu);
        connect(tree, &QAbstractItemModel::modelReset, this, &VQMultipleEntitiesPopUpButton::rebuildMenu);
    }
}

void VQMultipleEntitiesPopUpButton::addArrayController(ArrayController *controller, const QIcon &image,
                                                       const QString &valueKeyPath)
{
    m_sources.append({controller, nullptr, image, valueKeyPath});
    watch(controller);
    // A source that already holds its objects shows them now, not only after its next change.
    rebuildMenu();
}

void VQMultipleEntitiesPopUpButton::addTreeController(TreeController *controller, const QIcon &image,
                                                      const QString &valueKeyPath)
{
    m_sources.append({nullptr, controller, image, valueKeyPath});
    watch(controller);
    rebuildMenu();
}

ArrayController *VQMultipleEntitiesPopUpButton::addCollection(const QString &entityName, ManagedObjectContext *context,
                                                              const QIcon &image, const QString &valueKeyPath)
{
    // The controller is parented to the button and is deleted with it.
    auto *controller = new ArrayController(this);
    controller->setFetch(context, entityName);
    addArrayController(controller, image, valueKeyPath);
    return controller;
}

void VQMultipleEntitiesPopUpButton::setPlaceHolder(const QString &title)
{
    m_placeHolder = title;
    rebuildMenu();
}

void VQMultipleEntitiesPopUpButton::setPlaceHolderImage(const QIcon &image)
{
    m_placeHolderImage = image;
    rebuildMenu();
}

QVariant VQMultipleEntitiesPopUpButton::selectedObject() const
{
    // The placeholder item was added without data, so it reads as null, the same as having nothing
    // chosen.
    return currentIndex() < 0 ? QVariant() : itemData(currentIndex(), kObjectRole);
}

bool VQMultipleEntitiesPopUpButton::selectObject(const QVariant &object)
{
    for (int row = 0; row < count(); ++row) {
        if (itemData(row, Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator"))
            continue;
        const QVariant represented = itemData(row, kObjectRole);
        // A null object matches row 0 only when a placeholder exists and that row holds no object.
        // Any other object matches the first row whose data compares equal.
        if (ValueComparison::isNil(object) ? ValueComparison::isNil(represented) && !m_placeHolder.isEmpty() && row == 0
                                    : ValueComparison::isEqual(represented, object)) {
            setCurrentIndex(row);
            return true;
        }
    }
    return false;
}

void VQMultipleEntitiesPopUpButton::addObject(const QVariant &object, int level, const Source &source)
{
    const QVariant title = KeyValue::valueForKeyPath(object, source.valueKeyPath);
    // A nil title becomes an empty string.
    addItem(source.image, ValueComparison::isNil(title) ? QString() : title.toString(), object);
    setItemData(count() - 1, level, kIndentationRole);
}

void VQMultipleEntitiesPopUpButton::addTreeNodes(TreeController &tree, const QModelIndex &parent, int level,
                                                 const Source &source)
{
    // The walk is depth-first: each node is followed at once by its whole subtree, one level
    // deeper, which gives the indented outline.
    for (int row = 0; row < tree.rowCount(parent); ++row) {
        const QModelIndex node = tree.index(row, 0, parent);
        addObject(tree.objectForIndex(node), level, source);
        addTreeNodes(tree, node, level + 1, source);
    }
}

void VQMultipleEntitiesPopUpButton::rebuildMenu()
{
    // The choice is read before clear(), which drops the selection.
    const QVariant chosen = selectedObject();
    // Blocking signals stops clear and the refill from emitting index-change signals while the
    // list is half built.
    const QSignalBlocker quiet(this);
    clear();
    if (!m_placeHolder.isEmpty())
        addItem(m_placeHolderImage, m_placeHolder);
    for (const Source &source : std::as_const(m_sources)) {
        // A source whose controller has been destroyed reads as null through its QPointer and
        // counts as empty.
        const bool hasObjects = source.treeController ? source.treeController->rowCount() > 0
                                                      : source.arrayController && !source.arrayController->arrangedObjects().isEmpty();
        if (!hasObjects)
            continue;
        // A separator goes only between groups, so none comes before the first group when there is
        // no placeholder.
        if (count() > 0)
            insertSeparator(count());
        if (source.treeController) {
            addTreeNodes(*source.treeController, {}, 0, source);
        } else {
            for (const QVariant &object : source.arrayController->arrangedObjects())
                addObject(object, 0, source);
        }
    }
    if (!selectObject(chosen))
        setCurrentIndex(count() > 0 ? 0 : -1);
}
