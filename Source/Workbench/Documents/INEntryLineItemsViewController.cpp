#include "Workbench/Documents/INEntryLineItemsViewController.h"

#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOLineItem.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ViewsAndControls/Formatters/INPriceFormatter.h"
#include "ViewsAndControls/Popover/VQPopover.h"
#include "Workbench/Documents/INCatalogInspectorController.h"
#include "Workbench/Documents/INLineItemPopoverViewController.h"
#include "Workbench/Documents/INLineItemTableRowDelegate.h"
#include "Workbench/Documents/INLineItemTableView.h"
#include "Workbench/Documents/INLineItemsTableModel.h"
#include "Workbench/Workbench/INWorkbench.h"

#include "ui_EntryLineItemsView.h"

#include <QAction>
#include <QHeaderView>
#include <QIcon>
#include <QMenu>
#include <QTimer>
#include <QToolTip>

INEntryLineItemsViewController::INEntryLineItemsViewController(INWorkbench *workbench, QObject *parent)
    : INWorkbenchDetailViewController(workbench, parent)
    , m_editor(std::make_unique<INEntryLineItemsEditor>(*workbench->managedObjectContext()))
    , m_catalogInspector(new INCatalogInspectorController(*workbench->managedObjectContext(), this))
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

UndoManager *INEntryLineItemsViewController::undoManager() const
{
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
    m_editor->setEntry(dynamic_cast<MOEntry *>(KeyValue::object(object)));
    if (m_model)
        m_model->reload();
    refresh();
}

QWidget *INEntryLineItemsViewController::loadView()
{
    auto *view = new QWidget;
    m_ui = std::make_unique<Ui::EntryLineItemsView>();
    m_ui->setupUi(view);
    m_model = new INLineItemsTableModel(*m_editor, this);
    m_ui->tableView->setModel(m_model);
    m_ui->tableView->setItemDelegate(new INLineItemTableRowDelegate(*m_editor, m_ui->tableView));
    m_ui->catalogInspectorHostView->layout()->addWidget(m_catalogInspector->view());
    m_ui->splitter->setStretchFactor(0, 3);
    m_ui->splitter->setStretchFactor(1, 1);
    connect(m_ui->catalogButton, &QToolButton::toggled, m_ui->catalogInspectorHostView, &QWidget::setVisible);
    m_lineItemPopover = new VQPopover(view);
    m_lineItemPopover->setContentWidget(m_lineItemPopoverController->view());
    m_ui->tableView->horizontalHeader()->setSectionResizeMode(INLineItemsTableModel::TitleColumn, QHeaderView::Stretch);
    m_ui->tableView->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_ui->tableView->verticalHeader()->hide();
    m_ui->tableView->setContextMenuPolicy(Qt::CustomContextMenu);

    // The six line types, by the tags the editor knows them by.
    auto *addMenu = new QMenu(view);
    static const char *typeTitles[] = { "Item", "Title", "Note", "Subtotal", "Page Break", "Additional Cost" };
    for (int tag = 0; tag < 6; ++tag) {
        QAction *action = addMenu->addAction(localizedAppString(QString::fromLatin1(typeTitles[tag])));
        connect(action, &QAction::triggered, this, [this, tag] { insertLineItemBySenderTag(tag); });
    }
    m_ui->addButton->setMenu(addMenu);
    m_ui->addButton->setIcon(QIcon::fromTheme(QStringLiteral("list-add")));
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
    shortcut(QKeySequence(Qt::ALT | Qt::Key_Return), [this] { m_ui->detailsButton->click(); });

    connect(m_ui->tableView, &QWidget::customContextMenuRequested, this, [this, addMenu](const QPoint &point) {
        m_clickedRow = m_ui->tableView->rowAt(point.y());
        QMenu menu;
        menu.addMenu(addMenu)->setText(localizedAppString(QStringLiteral("Add Line")));
        menu.addAction(localizedAppString(QStringLiteral("Remove")), this, [this] { removeSelectedLineItems(); })
            ->setEnabled(m_editor->canEdit());
        if (m_clickedRow >= 0)
            menu.addAction(localizedAppString(QStringLiteral("Details…")), this,
                           [this, row = m_clickedRow] { showLineItemPopover(row); });
        menu.exec(m_ui->tableView->viewport()->mapToGlobal(point));
        m_clickedRow = -1;
    });
    connect(m_model, &INLineItemsTableModel::editRefused, this, &INEntryLineItemsViewController::showRefusal);
    connect(m_model, &INLineItemsTableModel::lineItemsPlaced, this, &INEntryLineItemsViewController::selectPlacedLineItems);
    connect(m_ui->tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &INEntryLineItemsViewController::refresh);
    connect(m_model, &QAbstractItemModel::modelReset, this, &INEntryLineItemsViewController::refresh);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &INEntryLineItemsViewController::refresh);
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
    Error error;
    MOLineItem *line = m_editor->insertLineItemOfType(INEntryLineItemsEditor::lineItemTypeForSenderTag(tag),
                                                      applicableRows(), &error);
    if (!line)
        return showRefusal(error.localizedDescription());
    if (m_model)
        m_model->reload();
    if (m_ui) {
        const int row = int(m_editor->entry()->orderedLineItems().indexOf(line));
        m_ui->tableView->selectRow(row);
        m_ui->tableView->setCurrentIndex(m_model->index(row, INLineItemsTableModel::TitleColumn));
        m_ui->tableView->edit(m_ui->tableView->currentIndex());
    }
}

void INEntryLineItemsViewController::removeSelectedLineItems()
{
    Error error;
    if (!m_editor->removeLineItems(applicableRows(), &error) && !error.isNull())
        showRefusal(error.localizedDescription());
}

void INEntryLineItemsViewController::moveSelectedLineItem(int direction)
{
    const QList<qsizetype> rows = applicableRows();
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
        m_ui->tableView->selectRow(int(rows.first() + (direction < 0 ? -1 : 1)));
}

void INEntryLineItemsViewController::showLineItemPopover(int row)
{
    MOLineItem *line = m_model ? m_model->lineItemAtRow(row) : nullptr;
    if (!line)
        return;
    m_lineItemPopoverController->setRepresentedObject(KeyValue::fromObject(line));
    QWidget *content = m_lineItemPopoverController->view();
    const int height = INLineItemPopoverViewController::contentHeight(m_lineItemPopoverController->fields().size());
    content->setFixedSize(content->width(), height);
    m_lineItemPopover->setContentWidget(content);
    QTableView *table = m_ui->tableView;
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
        const int row = int(m_editor->entry()->orderedLineItems().indexOf(line));
        if (row >= 0)
            selection.select(m_model->index(row, 0), m_model->index(row, INLineItemsTableModel::ColumnCount - 1));
    }
    table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (!continueTyping || lines.size() != 1)
        return;
    // A line chosen from the catalogue while typing goes on with its quantity, as a typed line would.
    const QModelIndex quantity = m_model->index(int(m_editor->entry()->orderedLineItems().indexOf(lines.first())),
                                                INLineItemsTableModel::QuantityColumn);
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
    for (QWidget *control :
         { static_cast<QWidget *>(m_ui->addButton), static_cast<QWidget *>(m_ui->removeButton),
           static_cast<QWidget *>(m_ui->moveUpButton), static_cast<QWidget *>(m_ui->moveDownButton) })
        control->setEnabled(editable);
    m_ui->detailsButton->setEnabled(m_editor->entry() && m_ui->tableView->selectionModel()->hasSelection());
    MOEntry *entry = m_editor->entry();
    m_ui->lockedLabel->setVisible(entry && !editable);
    if (!entry) {
        m_ui->totalsLabel->clear();
        return;
    }
    const MOCurrency *currency = entry->currency();
    const INPriceFormatter formatter({}, currency ? currency->code() : QString());
    m_ui->totalsLabel->setText(localizedAppString(QStringLiteral("Net %1   Tax %2   Total %3"))
                                   .arg(formatter.stringForObjectValue(QVariant::fromValue(entry->net())),
                                        formatter.stringForObjectValue(QVariant::fromValue(entry->tax())),
                                        formatter.stringForObjectValue(QVariant::fromValue(entry->gross()))));
}

void INEntryLineItemsViewController::showRefusal(const QString &reason)
{
    if (reason.isEmpty() || !m_ui)
        return;
    QToolTip::showText(m_ui->tableView->mapToGlobal(QPoint(0, 0)), reason, m_ui->tableView);
}
