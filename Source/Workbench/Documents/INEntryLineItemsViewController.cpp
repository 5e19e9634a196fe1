/*
 * Builds and runs a document's lines pane: a table over INLineItemsTableModel with a row delegate,
 * buttons, shortcuts and a context menu. The model, the delegate and the line popover all share
 * one INEntryLineItemsEditor. After a command succeeds, the model is reloaded and the affected
 * lines are reselected. A refusal appears as a timed label beside the refused cell. Model resets,
 * data changes and selection changes drive the row heights (descriptions are measured once per
 * width and font), the showing of the second-quantity columns, and the fitting of the figure and
 * description columns to the rows in view. The widths the user drags are kept per database in user
 * defaults after a pause, apart from the widths that fitting adds.
 */
#include "Workbench/Documents/INEntryLineItemsViewController.h"

#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOLineItem.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "ViewsAndControls/Controls/Icons.h"
#include "ViewsAndControls/Formatters/INPriceFormatter.h"
#include "ViewsAndControls/Popover/VQPopover.h"
#include "ViewsAndControls/Sheets/INWindowController.h"
#include "ViewsAndControls/Sheets/InterfaceServices.h"
#include "Workbench/Content/ListColumnWidths.h"
#include "Workbench/Documents/INCatalogInspectorController.h"
#include "Workbench/Documents/INLineItemPopoverViewController.h"
#include "Workbench/Documents/INLineItemTableRowDelegate.h"
#include "Workbench/Documents/INLineItemTableView.h"
#include "Workbench/Documents/INLineItemsTableModel.h"
#include "Workbench/Import/INLineItemCSVImportController.h"
#include "Workbench/Workbench/INWorkbench.h"

#include "ui_EntryLineItemsView.h"
#include "ui_NewTemplateWindow.h"

#include <QAction>
#include <QLabel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QMenu>
#include <QTimer>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSet>
#include <QSignalBlocker>
#include <QStyle>

namespace {

// How long the reason of a refused entry stays beside its cell, and how narrow it may be.
constexpr int kRefusalShownMilliseconds = 8000;
// Used as both the lower bound and the fallback upper bound of the label's width.
constexpr int kRefusalMinimumWidth = 220;
// Columns: the narrowest the title is made, in average characters; the widest the description is made
// for its text (it wraps within), and the narrowest it gives up width to the title; the padding a cell's
// text has, the narrowest a column may be made, and the pause after the user's last resize before the
// widths are kept.
constexpr int kTitleCharacters = 13;
constexpr int kDescriptionCharacters = 26;
constexpr int kMinimumDescriptionWidth = 90;
// The line popover is never narrower than this, so its labels and pop-ups read whole.
constexpr int kPopoverMinimumWidth = 380;
constexpr int kCellPadding = 12;
// A figure's cell is padded less than a text's: figures sit apart by their alignment, and the room they
// leave lets a narrow window show the titles whole.
constexpr int kFigurePadding = 6;
constexpr int kMinimumColumnWidth = 24;
constexpr int kSaveColumnsDelayMilliseconds = 400;
// Rows: the space around a row's line of text, the lines of its description an unselected row shows,
// and the tallest a measured description is taken to be.
constexpr int kRowPadding = 10;
// Passed as RowMetrics::previewLines, so an unselected row shows at most two lines of its
// description.
constexpr int kPreviewLines = 2;
// Descriptions are measured against this height, not against the caller's limit, so one cached
// height serves any limit.
constexpr double kMeasuredHeightLimit = 100000;
// The most descriptions kept measured (each typed text is one).
constexpr qsizetype kMeasuredTextsLimit = 4096;

// Selects the one line and puts the cursor in its title. Not QTableView::selectRow, which reads the
// keys held down: the line commands run under Ctrl (Ctrl+Return, Ctrl+End, Ctrl+Up), which would
// toggle the row into the old selection instead of replacing it.
void selectOnlyLine(QTableView *table, int row)
{
    // Rows outside the model are ignored; this also covers -1 from an indexOf that found nothing.
    if (!table->model() || row < 0 || row >= table->model()->rowCount())
        return;
    // The current index is placed in the title column, and the Rows flag selects the whole row.
    table->selectionModel()->setCurrentIndex(table->model()->index(row, INLineItemsTableModel::TitleColumn),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// The width a cell's text needs beyond its own: the style's margins on both sides and the padding.
int cellMargin(const QTableView &table, int padding)
{
    // Two focus-frame margins plus the padding. For example, a margin of 1 and padding 12 give 14.
    return 2 * table.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &table) + padding;
}

} // namespace

// The popover controller is handed the editor by reference, so the editor must already be built at
// that point.
INEntryLineItemsViewController::INEntryLineItemsViewController(INWorkbench *workbench, QObject *parent)
    : INWorkbenchDetailViewController(workbench, parent)
    , m_editor(std::make_unique<INEntryLineItemsEditor>(*workbench->managedObjectContext()))
    , m_lineItemPopoverController(new INLineItemPopoverViewController(*m_editor, this))
{
    setTitle(localizedAppString(QStringLiteral("Lines")));
}

INEntryLineItemsViewController::~INEntryLineItemsViewController()
{
    // The popover's fields and the table's cell editors write through the editor as they go, so they
    // go while it is still there.
    delete m_lineItemPopoverController;
    if (isViewLoaded())
        delete view();
}

void INEntryLineItemsViewController::workbenchWillClose(const Notification &)
{
    // A popover left open would show a line whose context is going away.
    if (m_lineItemPopover && m_lineItemPopover->isShown())
        m_lineItemPopover->performClose();
    m_lineItemPopoverController->setRepresentedObject({});
    // Emptying the inspector's array controllers leaves them holding none of the context's
    // objects.
    if (m_catalogInspector) {
        for (ArrayController *objects : { m_catalogInspector->itemsArrayController(), m_catalogInspector->categoriesArrayController(),
                                          m_catalogInspector->smartCollectionsArrayController() })
            objects->setContent({});
    }
}

INCatalogInspectorController *INEntryLineItemsViewController::catalogInspector()
{
    // Created on first use, and only when there is a context. If the view already exists, the
    // inspector is placed into its host here; otherwise loadView places it.
    if (!m_catalogInspector && managedObjectContext()) {
        m_catalogInspector = new INCatalogInspectorController(*managedObjectContext(), this);
        if (m_ui)
            m_ui->catalogInspectorHostView->layout()->addWidget(m_catalogInspector->view());
    }
    return m_catalogInspector;
}

UndoManager *INEntryLineItemsViewController::undoManager() const
{
    // The context's undo manager, which records the editor's changes; null without a context.
    return managedObjectContext() ? managedObjectContext()->undoManager() : nullptr;
}

QTableView *INEntryLineItemsViewController::tableView() const
{
    return m_ui ? m_ui->tableView : nullptr;
}

void INEntryLineItemsViewController::setRepresentedObject(const QVariant &object)
{
    INWorkbenchDetailViewController::setRepresentedObject(object);
    // The details of a line of the document shown before go with it.
    if (m_lineItemPopover && m_lineItemPopover->isShown())
        m_lineItemPopover->performClose();
    // Any object that is not an MOEntry leaves the editor without a document, so canEdit is false
    // and every command is refused.
    m_editor->setEntry(dynamic_cast<MOEntry *>(KeyValue::object(object)));
    // The model is reloaded before refresh, so the totals and the controls read the new document.
    if (m_model)
        m_model->reload();
    refresh();
}

QWidget *INEntryLineItemsViewController::loadView()
{
    auto *view = new QWidget;
    m_ui = std::make_unique<Ui::EntryLineItemsView>();
    m_ui->setupUi(view);
    // The model must exist before setUpColumns runs, because the column defaults use its header
    // texts.
    m_model = new INLineItemsTableModel(*m_editor, this);
    m_ui->tableView->setModel(m_model);
    m_ui->tableView->setItemDelegate(new INLineItemTableRowDelegate(*m_editor, m_ui->tableView));
    if (m_catalogInspector)
        m_ui->catalogInspectorHostView->layout()->addWidget(m_catalogInspector->view());
    // While the catalogue is shown, the lines get three parts of the width for each part the
    // catalogue gets.
    m_ui->splitter->setStretchFactor(0, 3);
    m_ui->splitter->setStretchFactor(1, 1);
    // The lines take the pane's width until the user opens the catalogue beside them: a document shown
    // does not wait for the catalogue's items until then.
    const auto showCatalog = [this](bool shown) {
        if (shown)
            catalogInspector();
        m_ui->catalogInspectorHostView->setVisible(shown);
    };
    // The initial state of the toggle is applied once, before any toggling is connected.
    showCatalog(m_ui->catalogButton->isChecked());
    connect(m_ui->catalogButton, &QToolButton::toggled, this, showCatalog);
    m_lineItemPopover = new VQPopover(view);
    QHeaderView *columns = m_ui->tableView->horizontalHeader();
    setUpColumns();
    // Row heights follow the lines and the selection (updateRowHeights), not the cells' contents.
    m_ui->tableView->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_ui->tableView->verticalHeader()->hide();
    m_ui->tableView->setContextMenuPolicy(Qt::CustomContextMenu);

    // The six line types, by the tags the editor knows them by.
    auto *addMenu = m_addMenu = new QMenu(view);
    // The titles are in the editor's tag order, so the tag given to insertLineItemBySenderTag
    // picks the matching type.
    static const char *typeTitles[] = { "Item", "Title", "Note", "Subtotal", "Page Break", "Additional Cost" };
    for (int tag = 0; tag < 6; ++tag) {
        QAction *action = addMenu->addAction(localizedAppString(QString::fromLatin1(typeTitles[tag])));
        connect(action, &QAction::triggered, this, [this, tag] { insertLineItemBySenderTag(tag); });
    }
    m_ui->addButton->setMenu(addMenu);
    m_ui->addButton->setIcon(QIcon::fromTheme(QStringLiteral("list-add")));
    // Clicking the button itself adds an item, the same as tag 0.
    connect(m_ui->addButton, &QToolButton::clicked, this, [this] { insertLineItemBySenderTag(0); });
    m_ui->removeButton->setIcon(QIcon::fromTheme(QStringLiteral("list-remove")));
    connect(m_ui->removeButton, &QToolButton::clicked, this, &INEntryLineItemsViewController::removeSelectedLineItems);
    m_ui->moveUpButton->setIcon(QIcon::fromTheme(QStringLiteral("go-up")));
    connect(m_ui->moveUpButton, &QToolButton::clicked, this, [this] { moveSelectedLineItem(-1); });
    m_ui->moveDownButton->setIcon(QIcon::fromTheme(QStringLiteral("go-down")));
    connect(m_ui->moveDownButton, &QToolButton::clicked, this, [this] { moveSelectedLineItem(+1); });
    m_ui->detailsButton->setIcon(QIcon::fromTheme(QStringLiteral("document-properties")));
    connect(m_ui->detailsButton, &QToolButton::clicked, this, [this] {
        const QList<qsizetype> rows = applicableRows();
        if (!rows.isEmpty())
            showLineItemPopover(int(rows.first()));
    });
    m_ui->catalogButton->setIcon(QIcon::fromTheme(QStringLiteral("view-list-details")));

    // Each action belongs to the view and is attached to the table. With
    // WidgetWithChildrenShortcut its keys work only while the table or one of its cell editors has
    // focus.
    const auto shortcut = [this, view](const QKeySequence &keys, std::function<void()> command) {
        auto *action = new QAction(view);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, std::move(command));
        m_ui->tableView->addAction(action);
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Up), [this] { moveSelectedLineItem(-1); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Down), [this] { moveSelectedLineItem(+1); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), [this] { insertLineItemBySenderTag(0); });
    shortcut(QKeySequence::Delete, [this] { removeSelectedLineItems(); });
    // Goes through the details button, so the keystroke opens the same first applicable row the
    // button does.
    shortcut(QKeySequence(Qt::ALT | Qt::Key_Return), [this] { m_ui->detailsButton->click(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_D), [this] { duplicateSelectedLineItems(); });

    connect(m_ui->tableView, &QWidget::customContextMenuRequested, this, [this](const QPoint &point) {
        // The clicked row stays set while the menu runs, so its commands count it in
        // applicableRows. Below the last row, rowAt gives -1, which means no clicked row.
        m_clickedRow = m_ui->tableView->rowAt(point.y());
        std::unique_ptr<QMenu> menu(lineMenu(m_clickedRow));
        menu->exec(m_ui->tableView->viewport()->mapToGlobal(point));
        // Reset once the menu closes, so later button and shortcut commands use the selection
        // alone.
        m_clickedRow = -1;
    });
    connect(m_model, &INLineItemsTableModel::editRefused, this,
            [this](const QString &reason, const QModelIndex &index) { showRefusal(reason, index); });
    auto *table = static_cast<INLineItemTableView *>(m_ui->tableView);
    connect(table, &INLineItemTableView::tabbedPastLastCell, this,
            [this] { insertLineItem(MOLineItem::kItem, {}); });
    auto *delegate = static_cast<INLineItemTableRowDelegate *>(m_ui->tableView->itemDelegate());
    connect(delegate, &INLineItemTableRowDelegate::jumpRequested, this, [this](bool toEnd) {
        const int rows = m_model->rowCount();
        if (rows == 0)
            return;
        // Selects and focuses the first or the last line, depending on the delegate's request.
        selectOnlyLine(m_ui->tableView, toEnd ? rows - 1 : 0);
        m_ui->tableView->setFocus();
    });
    // A child of the viewport, so its position is given in viewport coordinates, the same as
    // visualRect's.
    m_refusalLabel = new QLabel(m_ui->tableView->viewport());
    m_refusalLabel->setObjectName(QStringLiteral("refusalLabel"));
    m_refusalLabel->setAccessibleName(localizedAppString(QStringLiteral("Why the entry was refused")));
    m_refusalLabel->setWordWrap(true);
    m_refusalLabel->setAutoFillBackground(true);
    m_refusalLabel->setForegroundRole(QPalette::ToolTipText);
    m_refusalLabel->setBackgroundRole(QPalette::ToolTipBase);
    m_refusalLabel->setFrameShape(QFrame::Box);
    m_refusalLabel->setMargin(4);
    m_refusalLabel->hide();
    m_refusalTimer = new QTimer(view);
    m_refusalTimer->setSingleShot(true);
    m_refusalTimer->setInterval(kRefusalShownMilliseconds);
    connect(m_refusalTimer, &QTimer::timeout, this, &INEntryLineItemsViewController::hideRefusal);
    // Rows scrolled into view, or more rows shown as the view grows; a range that changes as the rows are
    // laid out after a reset shows the rows the reset fitted.
    const auto fitRowsComingIntoView = [this] {
        // A fit records the range it fitted in m_fittedRows, so a scroll that leaves the same rows
        // in view does not fit again.
        if (ListColumnWidths::rowsInView(*m_ui->tableView) != m_fittedRows)
            fitFigureColumns();
    };
    connect(m_ui->tableView->verticalScrollBar(), &QScrollBar::valueChanged, this, fitRowsComingIntoView);
    connect(m_ui->tableView->verticalScrollBar(), &QScrollBar::rangeChanged, this, fitRowsComingIntoView);
    connect(m_model, &INLineItemsTableModel::lineItemsPlaced, this, &INEntryLineItemsViewController::selectPlacedLineItems);
    connect(m_ui->tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &selected, const QItemSelection &deselected) {
                QList<int> rows;
                // The selection's indexes cover every column of a row, hence the check against
                // repeats; rows that were deselected shrink back as well.
                for (const QModelIndex &index : selected.indexes() + deselected.indexes())
                    if (!rows.contains(index.row()))
                        rows.append(index.row());
                updateRowHeights(rows);
                refresh();
            });
    // An empty row list makes updateRowHeights go over every row.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { updateRowHeights(); });
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                QList<int> rows;
                for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                    rows.append(row);
                updateRowHeights(rows);
            });
    // Any change of the lines takes the last refusal away.
    connect(m_model, &QAbstractItemModel::dataChanged, this, &INEntryLineItemsViewController::hideRefusal);
    // Other lines (another document above all) start again from the chosen widths; a change within the
    // lines only widens, so that columns do not jump while the user types.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        updateSecondQuantityColumns();
        fitFigureColumns(true);
    });
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] {
        updateSecondQuantityColumns();
        fitFigureColumns();
    });
    connect(columns, &QHeaderView::sectionResized, this, [this, table](int column, int, int size) {
        // The description's width decides how its text wraps, so every row's height is measured
        // again.
        if (column == INLineItemsTableModel::DescriptionColumn)
            updateRowHeights();
        // The widths the table gives the title and the description are not the user's.
        if (!m_fittingColumns && !table->isFitting() && size > 0) {
            if (column == INLineItemsTableModel::TitleColumn)
                table->setFillingColumn(column, size);
            m_chosenColumnWidths[column] = size;
            m_saveColumnsTimer->start();
        }
    });
    connect(static_cast<INLineItemTableRowDelegate *>(m_ui->tableView->itemDelegate()),
            &INLineItemTableRowDelegate::descriptionEdited, this,
            [this](int row, const QString &text) { updateRowHeights({ row }, row, text); });
    // Connected after the height and column handlers, so refresh runs after them on each reset and
    // each change.
    connect(m_model, &QAbstractItemModel::modelReset, this, &INEntryLineItemsViewController::refresh);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &INEntryLineItemsViewController::refresh);
    // The first reload fills the table of a document that was already set before the view existed.
    m_model->reload();
    refresh();
    return view;
}

QList<qsizetype> INEntryLineItemsViewController::applicableRows() const
{
    QList<qsizetype> selected;
    if (m_ui)
        for (const QModelIndex &index : m_ui->tableView->selectionModel()->selectedRows())
            selected.append(index.row());
    return INEntryLineItemsEditor::applicableRows(selected, m_clickedRow);
}

void INEntryLineItemsViewController::insertLineItemBySenderTag(int tag)
{
    insertLineItem(INEntryLineItemsEditor::lineItemTypeForSenderTag(tag), applicableRows());
}

void INEntryLineItemsViewController::insertLineItem(const QString &type, const QList<qsizetype> &rows)
{
    Error error;
    MOLineItem *line = m_editor->insertLineItemOfType(type, rows, &error);
    // With no line made, the refusal has no cell to point at and shows across the top of the
    // table.
    if (!line)
        return showRefusal(error.localizedDescription());
    if (m_model)
        m_model->reload();
    if (m_ui) {
        // The reload has added the new row, whose place is read back from the document's ordered
        // lines. Editing then starts in its title, which selectOnlyLine has made current.
        const int row = int(m_editor->entry()->orderedLineItems().indexOf(line));
        selectOnlyLine(m_ui->tableView, row);
        m_ui->tableView->setFocus();
        m_ui->tableView->edit(m_ui->tableView->currentIndex());
    }
}

void INEntryLineItemsViewController::removeSelectedLineItems()
{
    Error error;
    // Nothing is shown when no valid row was given, since the editor then leaves `error` null.
    if (!m_editor->removeLineItems(applicableRows(), &error) && !error.isNull())
        showRefusal(error.localizedDescription());
}

void INEntryLineItemsViewController::moveSelectedLineItem(int direction)
{
    const QList<qsizetype> rows = applicableRows();
    // Moving applies only when exactly one row is applicable.
    if (rows.size() != 1)
        return;
    Error error;
    if (!m_editor->moveLineItem(rows.first(), direction, &error)) {
        if (!error.isNull())
            showRefusal(error.localizedDescription());
        return;
    }
    if (m_model)
        m_model->reload();
    if (m_ui)
        selectOnlyLine(m_ui->tableView, int(rows.first() + (direction < 0 ? -1 : 1)));
}

double INEntryLineItemsViewController::calculateIdealHeightForSize(const QString &text, double width,
                                                                   double height) const
{
    // Before the view is loaded, the text is measured in the default font.
    const QFontMetrics metrics(m_ui ? m_ui->tableView->font() : QFont());
    const QRect used = metrics.boundingRect(QRect(0, 0, int(width), int(height)), Qt::TextWordWrap, text);
    // Word-wrapped in the given width; the result is never taller than `height`.
    return std::min<double>(used.height(), height);
}

void INEntryLineItemsViewController::updateRowHeights(const QList<int> &rows, int editingRow, const QString &editedText)
{
    if (!m_ui || !m_model)
        return;
    QTableView *table = m_ui->tableView;
    QList<int> updated = rows;
    if (updated.isEmpty())
        for (int row = 0; row < m_model->rowCount(); ++row)
            updated.append(row);
    // The rule lays a description out in the table's width less 120; here it has a column of its own,
    // less the cell's margins.
    const double width = table->columnWidth(INLineItemsTableModel::DescriptionColumn) + 120 - 8;
    // Measured once per text and width: every change of the document asks again for every row.
    if (width != m_measuredWidth || table->font() != m_measuredFont) {
        m_measuredHeights.clear();
        m_measuredWidth = width;
        m_measuredFont = table->font();
    }
    // Measures a text once and caches the height under the text. The caller's height is applied
    // afterwards with min.
    const auto measure = [this](const QString &text, double textWidth, double height) {
        const auto known = m_measuredHeights.constFind(text);
        if (known != m_measuredHeights.constEnd())
            return std::min(*known, height);
        const double measured = calculateIdealHeightForSize(text, textWidth, kMeasuredHeightLimit);
        // At the limit the whole cache is emptied at once, rather than one entry at a time.
        if (m_measuredHeights.size() >= kMeasuredTextsLimit)
            m_measuredHeights.clear();
        m_measuredHeights.insert(text, measured);
        return std::min(measured, height);
    };
    // The title stands beside the description, not above it: a row is as high as its text.
    const QFontMetrics font(table->font());
    INEntryLineItemsEditor::RowMetrics metrics;
    metrics.textLine = font.lineSpacing();
    // With a line spacing of 17, every row is 27, headings and page breaks included. An unselected
    // item showing two lines of its description is 44.
    metrics.row = metrics.textLine + kRowPadding;
    metrics.heading = metrics.row;
    metrics.pagebreak = metrics.row;
    metrics.previewLines = kPreviewLines;
    // Asked of the selection once: asked row by row, it asks the model for the flags of every cell.
    QSet<int> selectedRows;
    for (const QModelIndex &index : table->selectionModel()->selectedRows())
        selectedRows.insert(index.row());
    for (int row : std::as_const(updated)) {
        const MOLineItem *line = m_model->lineItemAtRow(row);
        if (!line)
            continue;
        const bool selected = selectedRows.contains(row);
        const std::optional<QString> typed = row == editingRow ? std::optional<QString>(editedText) : std::nullopt;
        // The height is truncated to whole pixels.
        table->setRowHeight(row, int(INEntryLineItemsEditor::rowHeight(*line, selected, typed, width, measure, metrics)));
    }
}

QMenu *INEntryLineItemsViewController::lineMenu(int row)
{
    // The caller owns the returned menu. The shared add menu is only attached to it as a submenu.
    auto *menu = new QMenu;
    const bool editable = m_editor->canEdit();
    const bool applies = !applicableRows().isEmpty();
    menu->addMenu(m_addMenu)->setText(localizedAppString(QStringLiteral("Add Line")));
    QAction *duplicate = menu->addAction(Icons::icon(QStringLiteral("edit-copy")),
                                         localizedAppString(QStringLiteral("Duplicate")), this,
                                         [this] { duplicateSelectedLineItems(); });
    // The key is shown in the menu. Pressing it goes through the table's Ctrl+D action.
    duplicate->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    duplicate->setEnabled(editable && applies);
    menu->addAction(Icons::icon(QStringLiteral("list-remove")), localizedAppString(QStringLiteral("Remove")), this,
                    [this] { removeSelectedLineItems(); })
        ->setEnabled(editable && applies);
    menu->addSeparator();
    // The actions for a single line appear only when the right-click hit a line.
    if (MOLineItem *line = m_model->lineItemAtRow(row)) {
        menu->addAction(Icons::icon(QStringLiteral("document-properties")), localizedAppString(QStringLiteral("Details…")),
                        this, [this, row] { showLineItemPopover(row); });
        // A second quantity, and the units entry, apply only to item lines. The checkmark shows
        // the line's current setting.
        if (line->type() == MOLineItem::kItem) {
            QAction *second = menu->addAction(localizedAppString(QStringLiteral("Second Quantity")), this,
                                              [this, row] { toggleUsesSecondQuantity(row); });
            second->setCheckable(true);
            second->setChecked(line->usesSecondQuantity());
            second->setEnabled(editable);
            QAction *units = menu->addAction(localizedAppString(QStringLiteral("Manage Units…")));
            units->setEnabled(false);
            units->setToolTip(manageUnitsUnavailableReason());
            // Needed for the units action's tooltip to appear at all, because a menu hides action
            // tooltips by default.
            menu->setToolTipsVisible(true);
        }
        menu->addSeparator();
    }
    menu->addAction(localizedAppString(QStringLiteral("Apply Price Rules")), this, [this] { applyRules(); })
        ->setEnabled(editable);
    QMenu *rounding = menu->addMenu(localizedAppString(QStringLiteral("Rounding")));
    rounding->setEnabled(editable);
    const std::optional<Decimal> current = m_editor->entry() ? m_editor->entry()->rounding() : std::nullopt;
    // "No Rounding" is the empty optional and is listed first, followed by the supported values.
    QList<std::optional<Decimal>> values { std::nullopt };
    for (const Decimal &value : MOCurrency::supportedCurrencyRoundingValues())
        values.append(value);
    for (const std::optional<Decimal> &value : values) {
        QAction *choice = rounding->addAction(value ? value->toString() : localizedAppString(QStringLiteral("No Rounding")),
                                              this, [this, value] { setRounding(value); });
        choice->setCheckable(true);
        // The comparison of optionals ticks "No Rounding" when the document has no rounding.
        choice->setChecked(value == current);
    }
    menu->addSeparator();
    menu->addAction(Icons::icon(QStringLiteral("document-import")), localizedAppString(QStringLiteral("Import Lines from CSV…")),
                    this, [this] { importLineItemsFromCSVFile(); })
        ->setEnabled(editable);
    menu->addAction(Icons::icon(QStringLiteral("document-save-as")), localizedAppString(QStringLiteral("Save as Template…")),
                    this, [this] { saveAsTemplate(); })
        ->setEnabled(m_editor->entry() && m_model->rowCount() > 0);
    return menu;
}

void INEntryLineItemsViewController::duplicateSelectedLineItems()
{
    Error error;
    const QList<MOLineItem *> copies = m_editor->duplicateLineItems(applicableRows(), &error);
    // No copies, whether from no rows or from a refusal, leads here. showRefusal shows nothing for
    // an empty reason, which is what an empty row list leaves in `error`.
    if (copies.isEmpty()) {
        showRefusal(error.localizedDescription());
        return;
    }
    if (m_model)
        m_model->reload();
    // The copies are selected, with no editing started.
    selectPlacedLineItems(copies, false);
}

void INEntryLineItemsViewController::applyRules()
{
    Error error;
    if (!m_editor->applyRules(&error))
        showRefusal(error.localizedDescription());
}

void INEntryLineItemsViewController::setRounding(const std::optional<Decimal> &rounding)
{
    Error error;
    if (!m_editor->setRounding(rounding, &error))
        showRefusal(error.localizedDescription());
}

void INEntryLineItemsViewController::toggleUsesSecondQuantity(int row)
{
    MOLineItem *line = m_model ? m_model->lineItemAtRow(row) : nullptr;
    Error error;
    // A row with no line shows nothing, since `error` is still null at that point.
    if (!line || !m_editor->toggleUsesSecondQuantity(line, &error))
        return showRefusal(error.localizedDescription());
    // Turning the second quantity off ends here. Turning it on goes on to open its cell.
    if (!m_ui || !line->usesSecondQuantity())
        return;
    // The reload shows the Quantity2 column (through updateSecondQuantityColumns on reset) before
    // its cell is edited.
    m_model->reload();
    const QModelIndex second = m_model->index(row, INLineItemsTableModel::Quantity2Column);
    m_ui->tableView->setCurrentIndex(second);
    m_ui->tableView->setFocus();
    m_ui->tableView->edit(second);
}

QString INEntryLineItemsViewController::manageUnitsUnavailableReason()
{
    return localizedAppString(QStringLiteral("Units are managed in the settings, which this version does not have yet."));
}

void INEntryLineItemsViewController::importLineItemsFromCSVFile()
{
    // Created once and kept. The document and the window are set again before every import.
    if (!m_csvImportController)
        m_csvImportController = new INLineItemCSVImportController(workbench(), this);
    m_csvImportController->setEntry(m_editor->entry());
    m_csvImportController->setWindow(view()->window());
    m_csvImportController->importFromCSV();
}

void INEntryLineItemsViewController::saveAsTemplate()
{
    InterfaceServices *interface = workbench() ? workbench()->services().interface : nullptr;
    // Only one template sheet is open at a time, because m_templateSheet stays set while a sheet
    // is showing.
    if (!interface || !interface->sheets || !m_ui || m_templateSheet)
        return;
    QList<qsizetype> selected;
    // The selection is taken when the sheet opens, not when it closes, and it ignores a
    // right-clicked row. With fewer than two rows selected, the editor uses all the lines.
    for (const QModelIndex &index : m_ui->tableView->selectionModel()->selectedRows())
        selected.append(index.row());
    auto form = std::make_shared<Ui::NewTemplateWindow>();
    // The setup lambda shares ownership of the form, keeping it alive as long as the sheet
    // controller exists.
    m_templateSheet = std::make_unique<INWindowController>([form](QDialog *dialog) { form->setupUi(dialog); });
    m_templateSheet->attributes().setValueForKey(QString(), QStringLiteral("name"));
    m_templateSheet->beginSheet(m_ui->tableView->window(), *interface->sheets, [this, selected](int returnCode) {
        // The name is read before the controller is let go. A blank name becomes "Untitled
        // Template" in the editor.
        const QString name = m_templateSheet->attributes().valueForKey(QStringLiteral("name")).toString();
        // Released and deleted later rather than reset here, so the controller outlives the
        // callback it is running; m_templateSheet is null again right away.
        m_templateSheet.release()->deleteLater();
        // Only a return code of 1 saves a template.
        if (returnCode == 1)
            m_editor->saveAsTemplate(selected, name);
    });
}

void INEntryLineItemsViewController::showLineItemPopover(int row)
{
    MOLineItem *line = m_model ? m_model->lineItemAtRow(row) : nullptr;
    if (!line)
        return;
    // The line is set before the size is taken, so contentHeight fits that line's details.
    m_lineItemPopoverController->setRepresentedObject(KeyValue::fromObject(line));
    QWidget *content = m_lineItemPopoverController->view();
    content->setFixedSize(std::max(kPopoverMinimumWidth, content->sizeHint().width()),
                          m_lineItemPopoverController->contentHeight());
    m_lineItemPopover->setContentWidget(content);
    QTableView *table = m_ui->tableView;
    // The popover is anchored to the row's full width in the viewport and opens below it.
    const QRect rowRect(0, table->rowViewportPosition(row), table->viewport()->width(), table->rowHeight(row));
    m_lineItemPopover->showRelativeToRect(rowRect, table->viewport(), VQPopover::Edge::MaxY);
}

void INEntryLineItemsViewController::selectPlacedLineItems(const QList<MOLineItem *> &lines, bool continueTyping)
{
    if (!m_ui || lines.isEmpty())
        return;
    QTableView *table = m_ui->tableView;
    QItemSelection selection;
    for (MOLineItem *line : lines) {
        // Each line's row is looked up in the document's current order, and lines not in the
        // document are skipped. Each found row is selected across every column.
        const int row = int(m_editor->entry()->orderedLineItems().indexOf(line));
        if (row >= 0)
            selection.select(m_model->index(row, 0), m_model->index(row, INLineItemsTableModel::ColumnCount - 1));
    }
    table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // Only a single line placed while typing moves on to its quantity.
    if (!continueTyping || lines.size() != 1)
        return;
    // A line chosen from the catalogue while typing goes on with its quantity, as a typed line would.
    const QModelIndex quantity = m_model->index(int(m_editor->entry()->orderedLineItems().indexOf(lines.first())),
                                                INLineItemsTableModel::QuantityColumn);
    // Deferred until the pending events have run, for example the closing of the editor that was
    // typing. The persistent index follows any reload in between, and the cell is edited only if
    // the model lets it be.
    QTimer::singleShot(0, table, [table, quantity = QPersistentModelIndex(quantity)] {
        if (!quantity.isValid())
            return;
        table->setCurrentIndex(quantity);
        if (table->model()->flags(quantity) & Qt::ItemIsEditable)
            table->edit(quantity);
    });
}

void INEntryLineItemsViewController::refresh()
{
    if (!m_ui)
        return;
    const bool editable = m_editor->canEdit();
    // The buttons that change lines follow the lock, while the details button needs only a
    // document and a selection.
    for (QWidget *control :
         { static_cast<QWidget *>(m_ui->addButton), static_cast<QWidget *>(m_ui->removeButton),
           static_cast<QWidget *>(m_ui->moveUpButton), static_cast<QWidget *>(m_ui->moveDownButton) })
        control->setEnabled(editable);
    m_ui->detailsButton->setEnabled(m_editor->entry() && m_ui->tableView->selectionModel()->hasSelection());
    MOEntry *entry = m_editor->entry();
    // Shown only when a document is shown and it is locked.
    m_ui->lockedLabel->setVisible(entry && !editable);
    if (!entry) {
        m_ui->totalsLabel->clear();
        return;
    }
    const MOCurrency *currency = entry->currency();
    // Without a currency the formatter is given an empty code.
    const INPriceFormatter formatter({}, currency ? currency->code() : QString());
    m_ui->totalsLabel->setText(localizedAppString(QStringLiteral("Net %1   Tax %2   Total %3"))
                                   .arg(formatter.stringForObjectValue(QVariant::fromValue(entry->net())),
                                        formatter.stringForObjectValue(QVariant::fromValue(entry->tax())),
                                        formatter.stringForObjectValue(QVariant::fromValue(entry->gross()))));
}

void INEntryLineItemsViewController::showRefusal(const QString &reason, const QModelIndex &index)
{
    // An empty reason shows nothing, which covers refusals that carry no error text.
    if (reason.isEmpty() || !m_ui)
        return;
    QTableView *table = m_ui->tableView;
    const QPersistentModelIndex cell(index);
    // After the cell's editor has closed and the view has moved on: back to the refused cell.
    QTimer::singleShot(0, m_refusalLabel, [this, table, cell, reason] {
        // With no cell given, the label is anchored to a zero-height strip across the top of the
        // viewport.
        QRect anchor(0, 0, table->viewport()->width(), 0);
        if (cell.isValid()) {
            table->setCurrentIndex(cell);
            table->scrollTo(cell);
            anchor = table->visualRect(cell);
        }
        // The cell's width is raised to at least 220, and held to the viewport's width only when
        // that is wider. For example, a 90-wide cell gives 220, even in a 180-wide viewport.
        const int width = std::clamp(anchor.width(), kRefusalMinimumWidth, std::max(kRefusalMinimumWidth, table->viewport()->width()));
        m_refusalLabel->setText(reason);
        m_refusalLabel->setFixedWidth(width);
        m_refusalLabel->adjustSize();
        // Kept inside the viewport horizontally: a 220-wide label for a cell at 500 in a 600-wide
        // viewport moves to 380.
        const int left = std::clamp(anchor.left(), 0, std::max(0, table->viewport()->width() - width));
        const int below = anchor.bottom() + 1;
        // The label goes below the cell when it fits there; otherwise above the cell, but never
        // above the viewport's top.
        const int top = below + m_refusalLabel->height() <= table->viewport()->height()
            ? below
            : std::max(0, anchor.top() - m_refusalLabel->height());
        m_refusalLabel->move(left, top);
        m_refusalLabel->show();
        m_refusalLabel->raise();
        // Each new refusal restarts the eight-second countdown.
        m_refusalTimer->start();
    });
}

void INEntryLineItemsViewController::hideRefusal()
{
    if (m_refusalLabel)
        m_refusalLabel->hide();
}

QString INEntryLineItemsViewController::columnWidthsDefaultsKey() const
{
    // One key per database file. Without a workbench the key is empty.
    return workbench() ? workbench()->filePath() + QStringLiteral("/lineItemColumns") : QString();
}

void INEntryLineItemsViewController::setUpColumns()
{
    QTableView *table = m_ui->tableView;
    QHeaderView *columns = table->horizontalHeader();
    columns->setStretchLastSection(false);
    columns->setMinimumSectionSize(kMinimumColumnWidth);
    const QFontMetrics metrics(table->font());
    const int margin = cellMargin(*table, kCellPadding);
    const int figureMargin = cellMargin(*table, kFigurePadding);
    // The widest of the texts plus the smaller figure margin. For a quantity this is the wider of
    // the header and "10.5".
    const auto fits = [&](std::initializer_list<QString> texts) {
        int width = 0;
        for (const QString &text : texts)
            width = std::max(width, metrics.horizontalAdvance(text));
        return width + figureMargin;
    };
    const auto header = [this](int column) { return m_model->headerData(column, Qt::Horizontal).toString(); };
    // Figures as large as most lines have them, so that a whole line fits beside the list in the window's
    // first size; a wider one, a longer unit or tax widens its column when its row is shown
    // (fitFigureColumns). The description is as wide as the texts shown need, up to its width here.
    const QString quantity = QStringLiteral("10.5");
    const QString price = QStringLiteral("1,000.00");
    const QString amount = QStringLiteral("10,000.00");
    using Model = INLineItemsTableModel;
    const std::pair<int, int> widths[] = {
        { Model::TitleColumn, metrics.averageCharWidth() * kTitleCharacters + margin },
        { Model::DescriptionColumn, metrics.averageCharWidth() * kDescriptionCharacters + margin },
        { Model::QuantityColumn, fits({ header(Model::QuantityColumn), quantity }) },
        { Model::UnitColumn, fits({ header(Model::UnitColumn) }) },
        { Model::Quantity2Column, fits({ header(Model::Quantity2Column), quantity }) },
        { Model::Unit2Column, fits({ header(Model::Unit2Column) }) },
        { Model::PriceColumn, fits({ header(Model::PriceColumn), price }) },
        { Model::DiscountColumn, fits({ header(Model::DiscountColumn), QStringLiteral("100") }) },
        { Model::TaxColumn, fits({ header(Model::TaxColumn), QStringLiteral("19%") }) },
        { Model::TotalColumn, fits({ header(Model::TotalColumn), amount }) },
    };
    // Every column can be resized by the user. None stretches, since the last-section stretch is
    // off.
    for (int column = 0; column < Model::ColumnCount; ++column)
        columns->setSectionResizeMode(column, QHeaderView::Interactive);
    for (const auto &[column, width] : widths)
        columns->resizeSection(column, width);
    // The user's widths for this database, once the defaults stand (a saved state of another column
    // layout is ignored by the header).
    const QByteArray saved = workbench() ? workbench()->userDefaults().value(columnWidthsDefaultsKey()).toByteArray()
                                         : QByteArray();
    // Restored after the defaults are set, so a saved state replaces them column by column.
    if (!saved.isEmpty())
        columns->restoreState(saved);
    // The widths now standing, defaults or restored, count as the user's choice until a resize
    // says otherwise.
    for (int column = 0; column < Model::ColumnCount; ++column)
        m_chosenColumnWidths.append(columns->sectionSize(column));
    m_saveColumnsTimer = new QTimer(table);
    m_saveColumnsTimer->setSingleShot(true);
    m_saveColumnsTimer->setInterval(kSaveColumnsDelayMilliseconds);
    connect(m_saveColumnsTimer, &QTimer::timeout, this, &INEntryLineItemsViewController::saveColumnWidths);
    // The second-quantity columns are hidden or shown before the title's share of the width is
    // set.
    updateSecondQuantityColumns();
    // The title takes the rest, and at least its chosen width; too little is left, and the table scrolls
    // sideways.
    static_cast<INLineItemTableView *>(table)->setFillingColumn(Model::TitleColumn,
                                                                m_chosenColumnWidths.at(Model::TitleColumn));
}

void INEntryLineItemsViewController::saveColumnWidths()
{
    if (!m_ui || !workbench())
        return;
    // The widths the user chose are kept, not those that the shown lines' figures widened.
    QHeaderView *columns = m_ui->tableView->horizontalHeader();
    const QByteArray shown = columns->saveState();
    // Unheard by the table, which would fit the title and the description again in between.
    const QSignalBlocker quiet(columns);
    // Hidden sections are skipped, so they are saved hidden. For example, a price column chosen at
    // 80 and fitted to 110 is saved at 80 and shown again at 110.
    for (int column = 0; column < m_chosenColumnWidths.size(); ++column)
        if (!columns->isSectionHidden(column))
            columns->resizeSection(column, m_chosenColumnWidths.at(column));
    workbench()->userDefaults().setValue(columns->saveState(), columnWidthsDefaultsKey());
    columns->restoreState(shown);
}

void INEntryLineItemsViewController::updateSecondQuantityColumns()
{
    if (!m_ui)
        return;
    const bool shown = m_model->anyLineUsesSecondQuantity();
    // While the flag is set, the resizes caused by hiding or showing a column are not taken as the
    // user's choice.
    const QScopedValueRollback fitting(m_fittingColumns, true);
    for (int column : { int(INLineItemsTableModel::Quantity2Column), int(INLineItemsTableModel::Unit2Column) })
        if (m_ui->tableView->isColumnHidden(column) == shown)
            m_ui->tableView->setColumnHidden(column, !shown);
}

void INEntryLineItemsViewController::fitFigureColumns(bool fromChosenWidths)
{
    if (!m_ui)
        return;
    QTableView *table = m_ui->tableView;
    const auto [first, last] = ListColumnWidths::rowsInView(*table);
    const QScopedValueRollback fitting(m_fittingColumns, true);
    const QFontMetrics metrics(table->font());
    QFont bold = table->font();
    bold.setBold(true);
    const QFontMetrics boldMetrics(bold);
    const int margin = cellMargin(*table, kCellPadding);
    const int figureMargin = cellMargin(*table, kFigurePadding);
    using Model = INLineItemsTableModel;
    for (int column : { int(Model::QuantityColumn), int(Model::UnitColumn), int(Model::Quantity2Column),
                        int(Model::Unit2Column), int(Model::PriceColumn), int(Model::DiscountColumn),
                        int(Model::TaxColumn), int(Model::TotalColumn) }) {
        if (table->isColumnHidden(column))
            continue;
        // A reset starts from the chosen width, and any other change starts from the current
        // width. So a column only widens while the lines change, and returns to its chosen width
        // with the next document. For example, chosen 70, a total needing 85 gives 85; the next
        // document with small totals gives 70 again.
        int needed = fromChosenWidths ? m_chosenColumnWidths.value(column) : table->columnWidth(column);
        for (int row = first; row <= last; ++row) {
            const QModelIndex index = m_model->index(row, column);
            // A cell that supplies a font is measured bold, which is how headings are shown.
            const QFontMetrics &used = index.data(Qt::FontRole).isValid() ? boldMetrics : metrics;
            needed = std::max(needed, used.horizontalAdvance(index.data().toString()) + figureMargin);
        }
        if (needed != table->columnWidth(column))
            table->setColumnWidth(column, needed);
    }
    // The description as wide as its longest line shown, between its title and its chosen width; it
    // gives up width to the title where the table is narrow.
    const int description = Model::DescriptionColumn;
    // At least as wide as the header. Outside a reset it never narrows below its last fitted
    // width.
    int needed = metrics.horizontalAdvance(m_model->headerData(description, Qt::Horizontal).toString()) + margin;
    if (!fromChosenWidths)
        needed = std::max(needed, m_descriptionWidth);
    // Scanning stops once the chosen width is reached. Each line of a multi-line description is
    // measured on its own.
    for (int row = first; row <= last && needed < m_chosenColumnWidths.value(description); ++row) {
        const QStringList lines = m_model->index(row, description).data().toString().split(QLatin1Char('\n'));
        for (const QString &line : lines)
            needed = std::max(needed, metrics.horizontalAdvance(line) + margin);
    }
    // Capped at the chosen width, but never capped below 90: with 200 chosen, a line of 260 gives
    // 200, and with 60 chosen the cap is 90.
    m_descriptionWidth = std::min(needed, std::max(m_chosenColumnWidths.value(description), kMinimumDescriptionWidth));
    // The titles shown read whole where the description can give up the width for them.
    int titles = 0;
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = m_model->index(row, Model::TitleColumn);
        titles = std::max(titles, (index.data(Qt::FontRole).isValid() ? boldMetrics : metrics)
                                          .horizontalAdvance(index.data().toString()) + margin);
    }
    // The table receives the description's fitted width, its least width, and the width the widest
    // title in view needs.
    static_cast<INLineItemTableView *>(table)->setFittedColumn(description, m_descriptionWidth,
                                                               kMinimumDescriptionWidth, titles);
    // Recorded so that scrolling refits only when other rows come into view.
    m_fittedRows = { first, last };
}
