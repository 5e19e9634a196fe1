// The "General" page of the catalogue pane: the item's number, colour label, title, description, net
// and cost prices, its gross price for a chosen client group (the database's default group at first),
// its price rules and its custom fields. Its represented object is the item. Main thread only.
#pragma once

#include "Platform/Foundation/Decimal.h"
#include "Platform/ObjectStore/ManagedObjectHold.h"
#include "Workbench/View/INWorkbenchDetailViewController.h"

#include <memory>
#include <optional>

class ArrayController;
class INAttributesViewController;
class INPriceRulesViewController;
class MOClientGroup;
class MOItem;
namespace Ui {
class ItemGeneralView;
}

class INItemGeneralViewController : public INWorkbenchDetailViewController
{
    Q_OBJECT

public:
    explicit INItemGeneralViewController(INWorkbench *workbench, QObject *parent = nullptr);
    ~INItemGeneralViewController() override;

    MOItem *item() const;
    void setRepresentedObject(const QVariant &object) override;
    UndoManager *undoManager() const override;

    MOClientGroup *clientGroup() const;
    void setClientGroup(MOClientGroup *group);
    // The item's gross price for the client group; setting it sets the net price inside it.
    std::optional<Decimal> gross() const;
    void setGross(const std::optional<Decimal> &gross);
    void setLabelColorIndex(int label);

    INPriceRulesViewController *priceRulesViewController() const { return m_priceRules; }
    INAttributesViewController *attributesViewController() const { return m_attributes; }
    int selectedTabViewIndex() const { return m_selectedTabViewIndex; }

protected:
    QWidget *loadView() override;

private:
    void bindFields();
    void showGross();

    INPriceRulesViewController *m_priceRules;
    INAttributesViewController *m_attributes;
    ArrayController *m_clientGroups = nullptr;
    ManagedObjectHold m_clientGroup;
    int m_selectedTabViewIndex = 0;
    std::unique_ptr<Ui::ItemGeneralView> m_ui;
    QMetaObject::Connection m_changes;
};
