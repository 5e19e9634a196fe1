/*
 * Draws and drives the sidebar tree. A delegate paints section rows as dimmed headers and adds a
 * rounded count badge to nodes whose model gives a count. The view also remembers which nodes are
 * expanded. expandSavedItems and saveExpandedItems walk every row of the model recursively and
 * match rows by their identifier. They keep the list of expanded identifiers under the path key in
 * the user defaults, or in the borrowed defaults when those are set. Both return at once when no
 * model is set.
 */
#include "Workbench/Sidebar/INSidebarOutlineView.h"

#include "Platform/Foundation/UserDefaults.h"
#include "ViewsAndControls/Additions/ViewAdditions.h"
#include "Workbench/Sidebar/INSidebarTreeModel.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// Headers in small capitals of the palette's dimmed text; nodes with their count at the right edge.
class SidebarItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Section rows drop the selection state, so a header never looks selected. They are bold,
        // use the placeholder colour and are drawn at 85 percent of the font size.
        if (index.data(INSidebarTreeModel::GroupRole).toBool()) {
            QStyleOptionViewItem header(option);
            initStyleOption(&header, index);
            header.font.setBold(true);
            header.font.setPointSizeF(header.font.pointSizeF() * 0.85);
            header.palette.setColor(QPalette::Text, option.palette.color(QPalette::PlaceholderText));
            header.state &= ~QStyle::State_Selected;
            QStyledItemDelegate::paint(painter, header, index);
            return;
        }
        const QVariant count = index.data(INSidebarTreeModel::CountRole);
        // Rows without a count, such as headers or nodes with no answer yet, paint as usual.
        if (!count.isValid()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const QString text = QLocale().toString(count.toLongLong());
        QFont font = option.font;
        font.setPointSizeF(font.pointSizeF() * 0.85);
        const QFontMetrics metrics(font);
        // The badge is as wide as the number plus 12 pixels of padding, so a count whose text is
        // 14 pixels wide makes a 26 pixel badge.
        const int badgeWidth = metrics.horizontalAdvance(text) + 12;
        QStyleOptionViewItem shortened(option);
        // The label and its background stop 6 pixels before the badge, so a long title is
        // shortened instead of being drawn under the count. With a 26 pixel badge, the label loses
        // 32 pixels.
        shortened.rect.setRight(option.rect.right() - badgeWidth - 6);
        QStyledItemDelegate::paint(painter, shortened, index);
        // The background of the whole row was painted above only up to the badge: paint the rest.
        if (option.state & QStyle::State_Selected) {
            QRect rest = option.rect;
            rest.setLeft(shortened.rect.right() + 1);
            painter->fillRect(rest, option.palette.brush(QPalette::Highlight));
        }
        // The badge sits 2 pixels in from the right edge, is centred vertically on the row and is
        // as tall as a line of the smaller font.
        const QRect badge(option.rect.right() - badgeWidth - 2, option.rect.center().y() - metrics.height() / 2,
                          badgeWidth, metrics.height());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        const bool selected = option.state & QStyle::State_Selected;
        // On a selected row the colours swap: the pill takes the highlighted-text colour and the
        // digits take the highlight colour. Otherwise the pill is the mid colour and the digits
        // are the base colour.
        painter->setBrush(selected ? option.palette.color(QPalette::HighlightedText) : option.palette.color(QPalette::Mid));
        // A corner radius of half the height gives fully round ends.
        painter->drawRoundedRect(badge, badge.height() / 2.0, badge.height() / 2.0);
        painter->setFont(font);
        painter->setPen(selected ? option.palette.color(QPalette::Highlight) : option.palette.color(QPalette::Base));
        painter->drawText(badge, Qt::AlignCenter, text);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Headers get 8 extra pixels of height, which is why uniform row heights are turned off
        // below.
        if (index.data(INSidebarTreeModel::GroupRole).toBool())
            size.setHeight(size.height() + 8);
        return size;
    }
};

} // namespace

INSidebarOutlineView::INSidebarOutlineView(QWidget *parent)
    : QTreeView(parent)
{
    setHeaderHidden(true);
    setItemDelegate(new SidebarItemDelegate(this));
    ViewAdditions::preferUnshapedText(this);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setDropIndicatorShown(true);
    // Renaming starts only with the edit key or a click on the row that is already selected; a
    // double click opens no editor.
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(false);
    setFrameShape(QFrame::NoFrame);
    setIndentation(14);
}

UserDefaults &INSidebarOutlineView::defaults() const
{
    // Borrowed defaults take precedence, and without them the standard defaults are used.
    return m_defaults ? *m_defaults : UserDefaults::standard();
}

void INSidebarOutlineView::expandSavedItems()
{
    if (!model())
        return;
    // A list of no node reads back from the settings file as no value: whether one is stored counts.
    if (m_path.isEmpty() || !defaults().hasStoredValue(m_path)) {
        expandAll();
        return;
    }
    const QSet<QString> expanded = savedItems();
    // Rows in order, so rows that appear through an expansion are visited too.
    std::function<void(const QModelIndex &)> visit = [&](const QModelIndex &parent) {
        for (int row = 0; row < model()->rowCount(parent); ++row) {
            const QModelIndex index = model()->index(row, 0, parent);
            const QString identifier = index.data(INSidebarTreeModel::IdentifierRole).toString();
            // When a saved list exists, a node without an identifier is always collapsed, since it
            // can never be saved as expanded.
            setExpanded(index, !identifier.isEmpty() && expanded.contains(identifier));
            visit(index);
        }
    };
    visit({});
}

void INSidebarOutlineView::saveExpandedItems()
{
    if (m_path.isEmpty() || !model())
        return;
    QStringList expanded;
    std::function<void(const QModelIndex &)> visit = [&](const QModelIndex &parent) {
        for (int row = 0; row < model()->rowCount(parent); ++row) {
            const QModelIndex index = model()->index(row, 0, parent);
            const QString identifier = index.data(INSidebarTreeModel::IdentifierRole).toString();
            // Collapsed rows are still visited, so an expanded node inside a collapsed section is
            // kept.
            if (isExpanded(index) && !identifier.isEmpty())
                expanded.append(identifier);
            visit(index);
        }
    };
    visit({});
    // Written, and the defaults' file with it, only when the expansions changed: a close that changed
    // none writes nothing.
    if (defaults().hasStoredValue(m_path) && QSet<QString>(expanded.begin(), expanded.end()) == savedItems())
        return;
    // The identifiers are stored as a list of strings, and synchronize flushes the defaults at
    // once.
    defaults().setValue(QVariantList(expanded.begin(), expanded.end()), m_path);
    defaults().synchronize();
}

QSet<QString> INSidebarOutlineView::savedItems() const
{
    QSet<QString> saved;
    // Duplicate identifiers collapse into one entry of the set.
    for (const QVariant &identifier : defaults().arrayValue(m_path))
        saved.insert(identifier.toString());
    return saved;
}

void INSidebarOutlineView::mousePressEvent(QMouseEvent *event)
{
    // The base class handles selection and editing first, so the signal sees the row already
    // selected. The signal fires for every press on a row, including the selected one.
    QTreeView::mousePressEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid())
        emit rowPressed(index);
}
