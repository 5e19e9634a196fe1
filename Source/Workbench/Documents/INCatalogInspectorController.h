// The catalogue beside a document's lines: the catalogue items, narrowed to a category or a smart
// collection chosen in a pop-up ("All Items" shows every item), each row in its colour label, dragged
// into the lines as object-ID URLs. Its switch prices dropped items at their cost price; the switch lives
// in the application's volatile settings ("Ambrel"), so it is shared by every open database and starts
// off at every launch. Main thread only.
#pragma once

#include "Workbench/View/INViewController.h"

#include <QVariant>

#include <memory>

class ArrayController;
class ManagedObjectContext;
class QTableView;
namespace Ui {
class CatalogInspector;
}

class INCatalogInspectorController : public INViewController
{
    Q_OBJECT

public:
    static constexpr const char *kVolatileDomainName = "Ambrel";
    static constexpr const char *kUsesCostPricesKey = "INItemUsesCostPricePboardType";

    explicit INCatalogInspectorController(ManagedObjectContext &context, QObject *parent = nullptr);
    ~INCatalogInspectorController() override;

    // The cost-price switch: on only while the volatile domain holds true under the key.
    static bool usesCostPrices();
    // Replaces the whole volatile domain with the key and the value.
    static void setUsesCostPrices(bool uses);

    ArrayController *itemsArrayController() const { return m_items; }
    ArrayController *categoriesArrayController() const { return m_categories; }
    ArrayController *smartCollectionsArrayController() const { return m_smartCollections; }
    QTableView *tableView() const;

    // Narrows the items to the chosen object: a category's items, a smart collection's predicate, or
    // every item for anything else (the "All Items" entry).
    void selectCategory(const QVariant &object);

protected:
    QWidget *loadView() override;

private:
    ManagedObjectContext &m_context;
    ArrayController *m_items;
    ArrayController *m_categories;
    ArrayController *m_smartCollections;
    std::unique_ptr<Ui::CatalogInspector> m_ui;
};
