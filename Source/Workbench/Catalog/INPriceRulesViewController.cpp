/*
 * Shows one item's price rules as an editable, reorderable table, with the selected rule's
 * condition in a predicate editor. The nested Model lists the rules by their order. It rereads
 * them when the item's context reports a change to the item or to any price rule, and when the
 * controller calls reload after its own edits. The controller owns the selection model it shares
 * with the table, renumbers the orders after each add, remove or move, and rebinds the condition
 * editor whenever the selection or the rows change. enableButtons and showSelectedCondition do
 * nothing until loadView has made the view.
 */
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
#include "ViewsAndControls/Controls/Icons.h"
#include "ViewsAndControls/Formatters/INPriceFormatter.h"
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"
#include "ViewsAndControls/PredicateEditor/VQPredicateEditor.h"

#include "ui_PriceRulesView.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QScrollArea>
#include <QShortcut>

#include <algorithm>

// Only this type is offered and accepted, so drags from other widgets or applications never reach
// dropMimeData.
const QString INPriceRulesViewController::kPriceRulesDragType = QStringLiteral("priceRules.private");

// The item's rules by their order, as table rows; reread whenever a rule or the item changes.
class INPriceRulesViewController::Model : public QAbstractTableModel
{
public:
    // ColumnCount is not a column but the number of columns.
    enum Column { Name, Amount, ColumnCount };

    explicit Model(INPriceRulesViewController &controller)
        : QAbstractTableModel(&controller)
        , m_controller(controller)
    { }

    MOItem *item() const
    {
        // m_item only holds the object; a rule list set for a deleted item is treated as no item.
        auto *item = dynamic_cast<MOItem *>(m_item.get());
        return item && !item->isDeleted() ? item : nullptr;
    }

    void setItem(MOItem *item)
    {
        // The previous item's change connection is dropped first, so only the current item's
        // context triggers reloads.
        disconnect(m_changes);
        m_item = ManagedObjectHold(item);
        // Without a context there is no change notice; the rows then change only through reload
        // calls.
        if (item && item->managedObjectContext())
            m_changes = connect(item->managedObjectContext(), &ManagedObjectContext::objectsDidChange, this,
                                [this](const ObjectsChange &change) {
                                    if (touchesRules(change))
                                        reload();
                                });
        // Called even for a null item, which empties the rows.
        reload();
    }

    const QList<MOPriceRule *> &rules() const { return m_rules; }

    void reload()
    {
        MOItem *shown = item();
        QList<MOPriceRule *> rules = shown ? shown->orderedPriceRules() : QList<MOPriceRule *>();
        // An unchanged list only repaints every cell, since names or amounts may have changed;
        // with no reset, the selection and any open editor stay.
        if (rules == m_rules) {
            if (!m_rules.isEmpty())
                emit dataChanged(index(0, 0), index(int(m_rules.size()) - 1, ColumnCount - 1));
            return;
        }
        // The selection stays on its rules across a new order.
        QList<MOPriceRule *> selected;
        // The selection is read against the old list, before the reset clears it. Example: rule R,
        // selected in row 2, moves to order 0 and is selected again in row 0 afterwards.
        for (const QModelIndex &row : m_controller.selectionModel()->selectedRows())
            selected.append(m_rules.value(row.row()));
        // The reset emits modelReset, which makes the controller show the condition for the
        // cleared selection; the selects below then raise selectionChanged and show it again for
        // the restored rows.
        beginResetModel();
        m_rules = rules;
        endResetModel();
        for (MOPriceRule *rule : std::as_const(selected))
            if (const qsizetype row = m_rules.indexOf(rule); row >= 0)
                m_controller.selectionModel()->select(index(int(row), 0),
                                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // A flat table: a valid parent has no children.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rules.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : ColumnCount; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // For roles other than display and edit, the only value given is the Amount column's
        // alignment, right and vertically centred.
        if (!checkIndex(index, CheckIndexOption::IndexIsValid) || (role != Qt::DisplayRole && role != Qt::EditRole))
            return role == Qt::TextAlignmentRole && index.column() == Amount
                ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                : QVariant();
        const MOPriceRule *rule = m_rules.at(index.row());
        if (index.column() == Name)
            return rule->name();
        // The amount is shown through the same price formatter that setData parses with, so an
        // edit shows the text it reads back.
        return m_formatter.stringForObjectValue(rule->valueForKey(QStringLiteral("amount")));
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        // Only edits are written; both columns go through Binder::writeEdit, whose result is
        // returned as the edit's success.
        if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != Qt::EditRole)
            return false;
        MOPriceRule *rule = m_rules.at(index.row());
        if (index.column() == Name)
            return Binder::writeEdit(rule, QStringLiteral("name"), value.toString());
        QVariant amount;
        // Text the price formatter cannot read is refused, and the rule keeps its amount.
        if (!m_formatter.getObjectValue(&amount, value.toString()))
            return false;
        return Binder::writeEdit(rule, QStringLiteral("amount"), amount);
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QAbstractTableModel::headerData(section, orientation, role);
        // Every horizontal section other than Name is titled "Amount".
        return localizedAppString(section == Name ? QStringLiteral("Rule") : QStringLiteral("Amount"));
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // The invalid index stands for the space between rows, which accepts drops; rows
        // themselves are not drop targets.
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
        // The data is this model's address and the last index's row, joined by a colon, so one
        // rule moves per drag and draggedRow can tell its own drags from another table's.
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
        // Both the part count and the source address must match; data from another model gives -1.
        if (parts.size() != 2 || parts.at(0).toULongLong(&sourceRead) != quintptr(this))
            return -1;
        const int row = parts.at(1).toInt(&rowRead);
        // The row must still lie within the current rules, as the list may have changed since the
        // drag began.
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
        // Repeats canDropMimeData's checks, so an unsuitable drop changes nothing and returns
        // false.
        if (!canDropMimeData(data, action, row, column, parent))
            return false;
        // The move renumbers and reloads, so the rows come back through reload rather than through
        // row insertion and removal here.
        m_controller.movePriceRule(draggedRow(data), row);
        return true;
    }

private:
    // Scans the inserted, updated and deleted lists; any price rule counts, not only this item's,
    // and so does the item itself.
    bool touchesRules(const ObjectsChange &change) const
    {
        // The raw held object, not item(), so a change that deletes the item is still seen and
        // reload empties the rows.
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
    // Used in both directions: formatting amounts for display and parsing edited text.
    INPriceFormatter m_formatter;
};

// Both the model and the selection model are parented to the controller, so they live as long as
// it does; the table only uses them.
INPriceRulesViewController::INPriceRulesViewController(QObject *parent)
    : INViewController(parent)
    , m_model(new Model(*this))
    , m_selection(new QItemSelectionModel(m_model, this))
{
    // A new order or a deleted rule resets the rows, which clears the selection without a signal.
    connect(m_model, &QAbstractItemModel::modelReset, this, &INPriceRulesViewController::showSelectedCondition);
    connect(m_selection, &QItemSelectionModel::selectionChanged, this, &INPriceRulesViewController::showSelectedCondition);
}

INPriceRulesViewController::~INPriceRulesViewController()
{
    // The QPointer is null once the editor has gone with its view; otherwise the editor's binding
    // to the rule is dropped before the controller goes.
    if (m_conditionEditor)
        m_conditionEditor->predicateBinding().unbind();
}

MOItem *INPriceRulesViewController::item() const
{
    return m_model->item();
}

void INPriceRulesViewController::setItem(MOItem *item)
{
    // The item is kept only as the represented object, so setItem takes the same path.
    setRepresentedObject(item ? KeyValue::fromObject(item) : QVariant());
}

void INPriceRulesViewController::setRepresentedObject(const QVariant &object)
{
    INViewController::setRepresentedObject(object);
    // Cleared before the new item's rules arrive, so reload carries no selected rows over from the
    // previous item.
    m_selection->clear();
    // Anything that is not an item gives a null item and an empty table.
    m_model->setItem(dynamic_cast<MOItem *>(KeyValue::object(object)));
    enableButtons();
}

void INPriceRulesViewController::enableButtons()
{
    if (!m_ui)
        return;
    // The four buttons follow only whether there is an item, not the selection; the actions check
    // the selection themselves.
    for (QToolButton *button : { m_ui->addButton, m_ui->removeButton, m_ui->moveUpButton, m_ui->moveDownButton })
        button->setEnabled(item() != nullptr);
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
    // Orders become 0, 1, 2 ... in list order, and a rule is written only when its order differs.
    // Example: orders 0, 2, 3 become 0, 1, 2, and only the last two rules are written.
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
    // Read before the new rule exists, so its size gives the name's number: with two rules, the
    // new one is "Rule 3".
    QList<MOPriceRule *> rules = shown->orderedPriceRules();
    auto *rule = static_cast<MOPriceRule *>(context->insertNewObject(QString::fromLatin1(MOPriceRule::kEntityName)));
    rule->setActionType(0);
    // Starts at the item's own price.
    rule->setAmount(shown->price());
    rule->setItem(shown);
    rule->setName(QStringLiteral("%1 %2").arg(localizedAppString(QStringLiteral("Rule"))).arg(rules.size() + 1));
    Error error;
    // The condition is an And of one comparison, quantity > 1, which the editor's single row
    // template can show; it is stored in archived form.
    const PredicatePtr condition = std::make_shared<CompoundPredicate>(
        CompoundPredicate::Type::And, QList<PredicatePtr> { Predicate::parse(QStringLiteral("quantity > 1")) });
    rule->setPredicate(condition->archivedData(&error));
    rules.append(rule);
    // Appended last and renumbered, so with two rules the new one gets order 2.
    updateOrdersForPriceRules(rules);
    // Reloaded at once so the row is there on return, without waiting for the context's change
    // notice.
    m_model->reload();
    return rule;
}

QList<MOPriceRule *> INPriceRulesViewController::selectedPriceRules() const
{
    QList<MOPriceRule *> selected;
    for (const QModelIndex &row : m_selection->selectedRows())
        if (MOPriceRule *rule = m_model->rules().value(row.row()))
            selected.append(rule);
    return selected;
}

void INPriceRulesViewController::removeSelectedPriceRule()
{
    MOItem *shown = item();
    ManagedObjectContext *context = shown ? shown->managedObjectContext() : nullptr;
    const QList<MOPriceRule *> rules = selectedPriceRules();
    if (!context || rules.isEmpty())
        return;
    // All selected rules go in one call, and pending changes are processed before the order is
    // read again.
    ContextAdditions::deleteEntities(*context, QList<ManagedObject *>(rules.cbegin(), rules.cend()));
    context->processPendingChanges();
    QList<MOPriceRule *> remaining;
    // Deleted rules are filtered out in case the item still lists them. Example: orders 0, 1, 2
    // with the middle rule removed become 0, 1.
    for (MOPriceRule *rule : shown->orderedPriceRules())
        if (!rule->isDeleted())
            remaining.append(rule);
    updateOrdersForPriceRules(remaining);
    m_model->reload();
}

void INPriceRulesViewController::movePriceRule(int from, int to)
{
    QList<MOPriceRule *> rules = m_model->rules();
    // to may equal the count, which means after the last row.
    if (from < 0 || from >= rules.size() || to < 0 || to > rules.size())
        return;
    // Above row `to` of the list as it was: past the dragged row, one less once it is taken out.
    MOPriceRule *moved = rules.takeAt(from);
    // Example: rules A, B, C, D with from 0 and to 3: taking A leaves B, C, D, and inserting at 2
    // gives B, C, A, D, so A stands above D.
    rules.insert(to > from ? to - 1 : to, moved);
    updateOrdersForPriceRules(rules);
    m_model->reload();
}

void INPriceRulesViewController::moveSelectedPriceRule(int offset)
{
    const QList<MOPriceRule *> selected = selectedPriceRules();
    // Only a single selected rule moves; none or several leave from at -1, and nothing happens.
    const int from = selected.size() == 1 ? int(m_model->rules().indexOf(selected.first())) : -1;
    const int to = from + offset;
    // Up from the first row or down from the last is ignored.
    if (from < 0 || to < 0 || to >= m_model->rowCount())
        return;
    // movePriceRule puts the rule above its target row, so a move down must aim one row further.
    // Example: row 1 down gives to 2 and movePriceRule(1, 3), which leaves the rule in row 2; row
    // 2 up gives movePriceRule(2, 1) and row 1.
    movePriceRule(from, offset < 0 ? to : to + 1);
    // The keys go on moving the same rule.
    m_selection->setCurrentIndex(m_model->index(to, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QList<std::shared_ptr<const PredicateRowTemplate>> INPriceRulesViewController::conditionRowTemplates()
{
    using Op = ComparisonPredicate::Operator;
    // One template: the quantity compared with a number through six operators, each with its
    // label.
    return { std::make_shared<PredicateRowTemplate>(
        QStringList { QStringLiteral("quantity") },
        QList<PredicateRowTemplate::Operator> { { Op::GreaterThan, QStringLiteral("is more than") },
                                                { Op::GreaterThanOrEqualTo, QStringLiteral("is at least") },
                                                { Op::LessThan, QStringLiteral("is less than") },
                                                { Op::LessThanOrEqualTo, QStringLiteral("is at most") },
                                                { Op::EqualTo, QStringLiteral("is") },
                                                { Op::NotEqualTo, QStringLiteral("is not") } },
        PredicateRowTemplate::RightKind::Number) };
}

MOPriceRule *INPriceRulesViewController::conditionRule() const
{
    // The static cast holds because m_conditionRule is only set from a MOPriceRule in
    // showSelectedCondition, or cleared.
    return static_cast<MOPriceRule *>(m_conditionRule.get());
}

void INPriceRulesViewController::showSelectedCondition()
{
    if (!m_conditionEditor)
        return;
    const QList<MOPriceRule *> selected = selectedPriceRules();
    // A condition is edited only for exactly one selected rule that is not deleted.
    MOPriceRule *rule = selected.size() == 1 && !selected.first()->isDeleted() ? selected.first() : nullptr;
    // The same rule as the one already bound needs no rebinding, as after a reset that reselects
    // it.
    if (rule == conditionRule())
        return;
    // Unbound before the hold is replaced, so the binding never refers to a rule that is no longer
    // held.
    m_conditionEditor->predicateBinding().unbind();
    m_conditionRule = ManagedObjectHold(rule);
    if (rule)
        m_conditionEditor->bindPredicateData(rule, QStringLiteral("predicate"));
    else
        m_conditionEditor->controller().setObjectValue(nullptr);
    // The condition area is enabled only while a rule is shown.
    m_ui->conditionHostView->setEnabled(rule != nullptr);
}

QWidget *INPriceRulesViewController::loadView()
{
    auto *view = new QWidget;
    m_ui = std::make_unique<Ui::PriceRulesView>();
    m_ui->setupUi(view);
    InterfaceLocalizer().localize(view);
    m_ui->tableView->setModel(m_model);
    // Set after the model, since a selection model must belong to the view's model; the shared one
    // replaces the default the view made.
    m_ui->tableView->setSelectionModel(m_selection);
    // The name column takes the spare width, and the amount fits its text.
    m_ui->tableView->horizontalHeader()->setSectionResizeMode(Model::Name, QHeaderView::Stretch);
    m_ui->tableView->horizontalHeader()->setSectionResizeMode(Model::Amount, QHeaderView::ResizeToContents);
    // Off, so a drop shows and lands between rows instead of onto one.
    m_ui->tableView->setDragDropOverwriteMode(false);
    // The arrow keys move through the rules; Tab goes on to the buttons below.
    m_ui->tableView->setTabKeyNavigation(false);
    m_ui->addButton->setIcon(Icons::icon(QStringLiteral("list-add")));
    m_ui->removeButton->setIcon(Icons::icon(QStringLiteral("list-remove")));
    m_ui->moveUpButton->setIcon(Icons::icon(QStringLiteral("go-up")));
    m_ui->moveDownButton->setIcon(Icons::icon(QStringLiteral("go-down")));
    // The new rule that addPriceRule returns is not used here.
    connect(m_ui->addButton, &QToolButton::clicked, this, [this] { addPriceRule(); });
    connect(m_ui->removeButton, &QToolButton::clicked, this, &INPriceRulesViewController::removeSelectedPriceRule);
    connect(m_ui->moveUpButton, &QToolButton::clicked, this, [this] { moveSelectedPriceRule(-1); });
    connect(m_ui->moveDownButton, &QToolButton::clicked, this, [this] { moveSelectedPriceRule(+1); });
    // As the document's lines move; only while the table itself has the focus, so a cell being edited
    // keeps its keys.
    const auto moveKey = [this](QKeyCombination keys, int offset) {
        // With the widget context, the shortcut fires only while the table has the focus.
        auto *move = new QShortcut(QKeySequence(keys), m_ui->tableView, nullptr, nullptr, Qt::WidgetShortcut);
        connect(move, &QShortcut::activated, this, [this, offset] { moveSelectedPriceRule(offset); });
    };
    moveKey(Qt::CTRL | Qt::Key_Up, -1);
    moveKey(Qt::CTRL | Qt::Key_Down, +1);
    // Delete removes the selected rules, under the same focus limit.
    auto *remove = new QShortcut(QKeySequence::Delete, m_ui->tableView, nullptr, nullptr, Qt::WidgetShortcut);
    connect(remove, &QShortcut::activated, this, &INPriceRulesViewController::removeSelectedPriceRule);
    // The buttons exist only now, so their state is set again for an item given before the view.
    enableButtons();

    // The rules and their condition share the height: a condition of a few rows shows whole.
    m_ui->mainLayout->setStretchFactor(m_ui->tableView, 1);
    m_ui->mainLayout->setStretchFactor(m_ui->conditionHostView, 1);
    // Kept in a QPointer, as the scroll area that takes the editor destroys it with the view.
    m_conditionEditor = new VQPredicateEditor;
    m_conditionEditor->controller().setRowTemplates(conditionRowTemplates());
    m_ui->conditionHostView->setWidget(m_conditionEditor);
    // Tab goes from the buttons through the condition's controls, however many lines it has; the area
    // around them is no stop of its own.
    m_ui->conditionHostView->setFocusPolicy(Qt::NoFocus);
    QWidget::setTabOrder(m_ui->moveDownButton, m_ui->conditionHostView);
    QWidget::setTabOrder(m_ui->conditionHostView, m_conditionEditor);
    // Cleared so that a rule held from before is bound into this new editor instead of being
    // skipped as already shown.
    m_conditionRule = {};
    m_ui->conditionHostView->setEnabled(false);
    // Shows the condition of a rule that was selected before the view was made.
    showSelectedCondition();
    return view;
}
