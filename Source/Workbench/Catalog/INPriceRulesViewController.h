// The price rules of one item in their order: adding a rule (named "Rule <n>", at the item's price, for
// quantities above 1), deleting the selected rules, editing a rule's name and amount in place, and
// moving a rule by dragging it between rows of the same table (a drop onto a row is refused). After every
// change the rules are numbered 0, 1, 2 ... in their order. Its represented object is the item.
// Main thread only.
#pragma once

#include "Workbench/View/INViewController.h"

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
    static void updateOrdersForPriceRules(const QList<MOPriceRule *> &rules);

protected:
    QWidget *loadView() override;

private:
    class Model;

    Model *m_model;
    QItemSelectionModel *m_selection;
    std::unique_ptr<Ui::PriceRulesView> m_ui;
};
