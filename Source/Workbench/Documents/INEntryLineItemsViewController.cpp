#include "Workbench/Documents/INEntryLineItemsViewController.h"

#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOLineItem.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ViewsAndControls/Formatters/INPriceFormatter.h"
#include "Workbench/Documents/INLineItemsTableModel.h"
#include "Workbench/Workbench/INWorkbench.h"

#include "ui_EntryLineItemsView.h"

#include <QAction>
#include <QHeaderView>
#include <QIcon>
#include <QMenu>
#include <QToolTip>

INEntryLineItemsViewController::INEntryLineItemsViewController(INWorkbench *workbench, QObject *parent)
    : INWorkbenchDetailViewController(workbench, parent)
    , m_editor(std::make_unique<INEntryLineItemsEditor>(*workbench->managedObjectContext()))
{
    setTitle(localizedAppString(QStringLiteral("Lines")));
}

INEntryLineItemsViewController::~INEntryLineItemsViewController() = default;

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

    connect(m_ui->tableView, &QWidget::customContextMenuRequested, this, [this, addMenu](const QPoint &point) {
        m_clickedRow = m_ui->tableView->rowAt(point.y());
        QMenu menu;
        menu.addMenu(addMenu)->setText(localizedAppString(QStringLiteral("Add Line")));
        menu.addAction(localizedAppString(QStringLiteral("Remove")), this, [this] { removeSelectedLineItems(); })
            ->setEnabled(m_editor->canEdit());
        menu.exec(m_ui->tableView->viewport()->mapToGlobal(point));
        m_clickedRow = -1;
    });
    connect(m_model, &INLineItemsTableModel::editRefused, this, &INEntryLineItemsViewController::showRefusal);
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

void INEntryLineItemsViewController::refresh()
{
    if (!m_ui)
        return;
    const bool editable = m_editor->canEdit();
    for (QWidget *control :
         { static_cast<QWidget *>(m_ui->addButton), static_cast<QWidget *>(m_ui->removeButton),
           static_cast<QWidget *>(m_ui->moveUpButton), static_cast<QWidget *>(m_ui->moveDownButton) })
        control->setEnabled(editable);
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
