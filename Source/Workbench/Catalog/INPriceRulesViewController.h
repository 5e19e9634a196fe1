// The price rules of one item in their order: adding a rule (named "Rule <n>", at the item's price, for
// quantities above 1), deleting the selected rules, editing a rule's name and amount in place, moving a
// rule by dragging it between rows of the same table (a drop onto a row is refused) or by keys, and
// editing the selected rule's condition on the line's quantity in a predicate editor below the table.
// After every change the rules are numbered 0, 1, 2 ... in their order. Its represented object is the
// item. Main thread only.
#pragma once

#include "Platform/ObjectStore/ManagedObjectHold.h"
#include "ViewsAndControls/PredicateEditor/PredicateRowTemplate.h"
#include "ViewsAndControls/PredicateEditor/VQPredicateEditor.h"
#include "Workbench/View/INViewController.h"

#include <QPointer>

#include <memory>

class MOItem;
class MOPriceRule;
class QAbstractTableModel;
class QItemSelectionModel;
namespace Ui {
class PriceRulesView;
}

class INPriceRulesViewController : public INViewController
{
    Q_OBJECT

public:
    // The private drag type of a rule's row; the data names the table it came from and the row.
    static const QString kPriceRulesDragType; // "priceRules.private"

    explicit INPriceRulesViewController(QObject *parent = nullptr);
    ~INPriceRulesViewController() override;

    // The item is the represented object.
    MOItem *item() const;
    void setItem(MOItem *item);
    void setRepresentedObject(const QVariant &object) override;

    // The rules as the table lists them: by their order.
    QList<MOPriceRule *> arrangedPriceRules() const;
    QAbstractTableModel *model() const;
    QItemSelectionModel *selectionModel() const;

    MOPriceRule *addPriceRule();
    void removeSelectedPriceRule();
    // Moves the rule at `from` to stand above row `to` (the count: after the last), renumbering all.
    void movePriceRule(int from, int to);
    // Moves the one selected rule up (-1) or down (+1) a row, keeping it selected; nothing at either end.
    void moveSelectedPriceRule(int offset);
    static void updateOrdersForPriceRules(const QList<MOPriceRule *> &rules);

    // The rows a condition is made of: the line's quantity compared with a number.
    static QList<std::shared_ptr<const PredicateRowTemplate>> conditionRowTemplates();
    // The editor of the condition of the one selected rule (disabled without one); made with the view.
    VQPredicateEditor *conditionEditor() const { return m_conditionEditor; }
    MOPriceRule *conditionRule() const;

protected:
    QWidget *loadView() override;

private:
    class Model;

    QList<MOPriceRule *> selectedPriceRules() const;
    // The buttons act on an item: without one there is nothing to add to or move.
    void enableButtons();
    void showSelectedCondition();

    Model *m_model;
    QItemSelectionModel *m_selection;
    QPointer<VQPredicateEditor> m_conditionEditor;
    // Held while its condition is shown, so that the editor's binding never outlives it.
    ManagedObjectHold m_conditionRule;
    std::unique_ptr<Ui::PriceRulesView> m_ui;
};
