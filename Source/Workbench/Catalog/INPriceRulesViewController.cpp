#include "Workbench/Catalog/INPriceRulesViewController.h"

#include "Additions/ContextAdditions.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOPriceRule.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectHold.h"
#include "Platform/Predicates/CompoundPredicate.h"
#include "ViewsAndControls/Bindings/Binder.h"
#include "ViewsAndControls/Formatters/INPriceFormatter.h"
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"

#include "ui_PriceRulesView.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMimeData>

#include <algorithm>

const QString INPriceRulesViewController::kPriceRulesDragType = QStringLiteral("priceRules.private");

// The item's rules by their order, as table rows; reread whenever a rule or the item changes.
class INPriceRulesViewController::Model : public QAbstractTableModel
{
public:
    enum Column { Name, Amount, ColumnCount };

    explicit Model(INPriceRulesViewController &controller)
        : QAbstractTableModel(&controller)
        , m_controller(controller)
    { }

    MOItem *item() const
    {
        auto *item = dynamic_cast<MOItem *>(m_item.get());
        return item && !item->isDeleted() ? item : nullptr;
    }

    void setItem(MOItem *item)
    {
        disconnect(m_changes);
        m_item = ManagedObjectHold(item);
        if (item && item->managedObjectContext())
            m_changes = connect(item->managedObjectContext(), &ManagedObjectContext::objectsDidChange, this,
                                [this](const ObjectsChange &change) {
                                    if (touchesRules(change))
                                        reload();
                                });
        reload();
    }

    const QList<MOPriceRule *> &rules() const { return m_rules; }

    void reload()
    {
        MOItem *shown = item();
        QList<MOPriceRule *> rules = shown ? shown->orderedPriceRules() : QList<MOPriceRule *>();
        if (rules == m_rules) {
            if (!m_rules.isEmpty())
                emit dataChanged(index(0, 0), index(int(m_rules.size()) - 1, ColumnCount - 1));
            return;
        }
        // The selection stays on its rules across a new order.
        QList<MOPriceRule *> selected;
        for (const QModelIndex &row : m_controller.selectionModel()->selectedRows())
            selected.append(m_rules.value(row.row()));
        beginResetModel();
        m_rules = rules;
        endResetModel();
        for (MOPriceRule *rule : std::as_const(selected))
            if (const qsizetype row = m_rules.indexOf(rule); row >= 0)
                m_controller.selectionModel()->select(index(int(row), 0),
                                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rules.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : ColumnCount; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid) || (role != Qt::DisplayRole && role != Qt::EditRole))
            return role == Qt::TextAlignmentRole && index.column() == Amount
                ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                : QVariant();
        const MOPriceRule *rule = m_rules.at(index.row());
        if (index.column() == Name)
            return rule->name();
        return m_formatter.stringForObjectValue(rule->valueForKey(QStringLiteral("amount")));
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != Qt::EditRole)
            return false;
        MOPriceRule *rule = m_rules.at(index.row());
        if (index.column() == Name)
            return Binder::writeEdit(rule, QStringLiteral("name"), value.toString());
        QVariant amount;
        if (!m_formatter.getObjectValue(&amount, value.toString()))
            return false;
        return Binder::writeEdit(rule, QStringLiteral("amount"), amount);
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QAbstractTableModel::headerData(section, orientation, role);
        return localizedAppString(section == Name ? QStringLiteral("Rule") : QStringLiteral("Amount"));
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        if (!index.isValid())
            return Qt::ItemIsDropEnabled;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled
            | Qt::ItemNeverHasChildren;
    }

    QStringList mimeTypes() const override { return { kPriceRulesDragType }; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }

    QMimeData *mimeData(const QModelIndexList &indexes) const override
    {
        if (indexes.isEmpty())
            return nullptr;
        auto *data = new QMimeData;
        data->setData(kPriceRulesDragType, QByteArray::number(quintptr(this)) + ':' + QByteArray::number(indexes.last().row()));
        return data;
    }

    // The dragged row, when the drag comes from this table; else -1.
    int draggedRow(const QMimeData *data) const
    {
        if (!data || !data->hasFormat(kPriceRulesDragType))
            return -1;
        const QList<QByteArray> parts = data->data(kPriceRulesDragType).split(':');
        bool sourceRead = false, rowRead = false;
        if (parts.size() != 2 || parts.at(0).toULongLong(&sourceRead) != quintptr(this))
            return -1;
        const int row = parts.at(1).toInt(&rowRead);
        return sourceRead && rowRead && row >= 0 && row < m_rules.size() ? row : -1;
    }

    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int, const QModelIndex &parent) const override
    {
        // Only between rows (a drop onto a row has a parent), as a move within this table.
        return action == Qt::MoveAction && !parent.isValid() && row >= 0 && row <= m_rules.size()
            && draggedRow(data) >= 0;
    }

    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent) override
    {
        if (!canDropMimeData(data, action, row, column, parent))
            return false;
        m_controller.movePriceRule(draggedRow(data), row);
        return true;
    }

private:
    bool touchesRules(const ObjectsChange &change) const
    {
        const ManagedObject *shown = m_item.get();
        for (const QList<ManagedObject *> *objects : { &change.inserted, &change.updated, &change.deleted })
            for (const ManagedObject *object : *objects)
                if (object == shown || object->entity().name() == QLatin1String(MOPriceRule::kEntityName))
                    return true;
        return false;
    }

    INPriceRulesViewController &m_controller;
    ManagedObjectHold m_item;
    QList<MOPriceRule *> m_rules;
    QMetaObject::Connection m_changes;
    INPriceFormatter m_formatter;
};

INPriceRulesViewController::INPriceRulesViewController(QObject *parent)
    : INViewController(parent)
    , m_model(new Model(*this))
    , m_selection(new QItemSelectionModel(m_model, this))
{ }

INPriceRulesViewController::~INPriceRulesViewController() = default;

MOItem *INPriceRulesViewController::item() const
{
    return m_model->item();
}

void INPriceRulesViewController::setItem(MOItem *item)
{
    setRepresentedObject(item ? KeyValue::fromObject(item) : QVariant());
}

void INPriceRulesViewController::setRepresentedObject(const QVariant &object)
{
    INViewController::setRepresentedObject(object);
    m_selection->clear();
    m_model->setItem(dynamic_cast<MOItem *>(KeyValue::object(object)));
    if (m_ui) {
        m_ui->addButton->setEnabled(item() != nullptr);
        m_ui->removeButton->setEnabled(item() != nullptr);
    }
}

QList<MOPriceRule *> INPriceRulesViewController::arrangedPriceRules() const
{
    return m_model->rules();
}

QAbstractTableModel *INPriceRulesViewController::model() const
{
    return m_model;
}

QItemSelectionModel *INPriceRulesViewController::selectionModel() const
{
    return m_selection;
}

void INPriceRulesViewController::updateOrdersForPriceRules(const QList<MOPriceRule *> &rules)
{
    for (qsizetype i = 0; i < rules.size(); ++i)
        if (rules.at(i)->order() != int(i))
            rules.at(i)->setOrder(int(i));
}

MOPriceRule *INPriceRulesViewController::addPriceRule()
{
    MOItem *shown = item();
    ManagedObjectContext *context = shown ? shown->managedObjectContext() : nullptr;
    if (!context)
        return nullptr;
    QList<MOPriceRule *> rules = shown->orderedPriceRules();
    auto *rule = static_cast<MOPriceRule *>(context->insertNewObject(QString::fromLatin1(MOPriceRule::kEntityName)));
    rule->setActionType(0);
    rule->setAmount(shown->price());
    rule->setItem(shown);
    rule->setName(QStringLiteral("%1 %2").arg(localizedAppString(QStringLiteral("Rule"))).arg(rules.size() + 1));
    Error error;
    const PredicatePtr condition = std::make_shared<CompoundPredicate>(
        CompoundPredicate::Type::And, QList<PredicatePtr> { Predicate::parse(QStringLiteral("quantity > 1")) });
    rule->setPredicate(condition->archivedData(&error));
    rules.append(rule);
    updateOrdersForPriceRules(rules);
    m_model->reload();
    return rule;
}

void INPriceRulesViewController::removeSelectedPriceRule()
{
    MOItem *shown = item();
    ManagedObjectContext *context = shown ? shown->managedObjectContext() : nullptr;
    QList<ManagedObject *> selected;
    for (const QModelIndex &row : m_selection->selectedRows())
        if (MOPriceRule *rule = m_model->rules().value(row.row()))
            selected.append(rule);
    if (!context || selected.isEmpty())
        return;
    ContextAdditions::deleteEntities(*context, selected);
    context->processPendingChanges();
    QList<MOPriceRule *> remaining;
    for (MOPriceRule *rule : shown->orderedPriceRules())
        if (!rule->isDeleted())
            remaining.append(rule);
    updateOrdersForPriceRules(remaining);
    m_model->reload();
}

void INPriceRulesViewController::movePriceRule(int from, int to)
{
    QList<MOPriceRule *> rules = m_model->rules();
    if (from < 0 || from >= rules.size() || to < 0 || to > rules.size())
        return;
    // Above row `to` of the list as it was: past the dragged row, one less once it is taken out.
    MOPriceRule *moved = rules.takeAt(from);
    rules.insert(to > from ? to - 1 : to, moved);
    updateOrdersForPriceRules(rules);
    m_model->reload();
}

QWidget *INPriceRulesViewController::loadView()
{
    auto *view = new QWidget;
    m_ui = std::make_unique<Ui::PriceRulesView>();
    m_ui->setupUi(view);
    InterfaceLocalizer().localize(view);
    m_ui->tableView->setModel(m_model);
    m_ui->tableView->setSelectionModel(m_selection);
    m_ui->tableView->horizontalHeader()->setSectionResizeMode(Model::Name, QHeaderView::Stretch);
    m_ui->tableView->horizontalHeader()->setSectionResizeMode(Model::Amount, QHeaderView::ResizeToContents);
    m_ui->tableView->setDragDropOverwriteMode(false);
    // The arrow keys move through the rules; Tab goes on to the buttons below.
    m_ui->tableView->setTabKeyNavigation(false);
    m_ui->addButton->setIcon(QIcon::fromTheme(QStringLiteral("list-add")));
    m_ui->removeButton->setIcon(QIcon::fromTheme(QStringLiteral("list-remove")));
    connect(m_ui->addButton, &QToolButton::clicked, this, [this] { addPriceRule(); });
    connect(m_ui->removeButton, &QToolButton::clicked, this, &INPriceRulesViewController::removeSelectedPriceRule);
    m_ui->addButton->setEnabled(item() != nullptr);
    m_ui->removeButton->setEnabled(item() != nullptr);
    return view;
}
