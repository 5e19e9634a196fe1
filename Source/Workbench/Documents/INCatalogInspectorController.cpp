/*
 * An inspector listing the catalogue's items, filtered by a pop-up of categories and smart
 * collections, with a cost-price check box. Three ArrayControllers fetch items, categories and the
 * smart collections that target items; the pop-up's selection becomes the items controller's
 * filter. The table shows the items through CatalogItemsModel, which adds colour labels and drag
 * data; the title column stretches and number and price follow the rows in view. The cost-price
 * choice is read from and written to a volatile user-defaults domain.
 */
#include "Workbench/Documents/INCatalogInspectorController.h"

#include "Model/Base/MOBase.h"
#include "Model/Entities/MOCategory.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOSmartCollection.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ViewsAndControls/ColorWells/INColorCodedRowDelegate.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "ViewsAndControls/Controllers/ItemRoles.h"
#include "ViewsAndControls/Controls/Icons.h"
#include "ViewsAndControls/Controls/VQMultipleEntitiesPopUpButton.h"
#include "ViewsAndControls/Formatters/INPriceFormatter.h"
#include "Workbench/Content/ListColumnWidths.h"

#include "ui_CatalogInspector.h"

#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QMimeData>

namespace {

// The items as the table shows them: each row in its item's colour label, and dragged as the items'
// object-ID URLs.
class CatalogItemsModel : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        // Only the colour-label role is answered here; every other role passes through.
        if (role != INColorCodedRowDelegate::kColorLabelRole)
            return QIdentityProxyModel::data(index, role);
        const auto *item = dynamic_cast<const MOItem *>(KeyValue::object(index.data(ItemRoles::ObjectRole)));
        // A row that is not an MOItem gets label index 0.
        return item ? item->labelColorIndex() : 0;
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // Invalid indexes get no drag flag.
        return QIdentityProxyModel::flags(index) | (index.isValid() ? Qt::ItemIsDragEnabled : Qt::NoItemFlags);
    }
    QStringList mimeTypes() const override { return { QStringLiteral("text/uri-list") }; }
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
    QMimeData *mimeData(const QModelIndexList &indexes) const override
    {
        QList<int> rows;
        QList<MOBase *> items;
        for (const QModelIndex &index : indexes) {
            // Dragged indexes come one per cell, so each row is taken once.
            if (rows.contains(index.row()))
                continue;
            rows.append(index.row());
            if (auto *item = dynamic_cast<MOBase *>(KeyValue::object(index.data(ItemRoles::ObjectRole))))
                items.append(item);
        }
        // The QMimeData is handed to the caller, which owns it as Qt expects.
        auto *data = new QMimeData;
        MOBase::writeToPasteboard(items, *data);
        return data;
    }
};

} // namespace

INCatalogInspectorController::INCatalogInspectorController(ManagedObjectContext &context, QObject *parent)
    : INViewController(parent)
    , m_context(context)
    , m_items(new ArrayController(this))
    , m_categories(new ArrayController(this))
    , m_smartCollections(new ArrayController(this))
{
    ArrangedColumn price(QStringLiteral("price"), QStringLiteral("price"), QStringLiteral("Price"),
                         std::make_shared<INPriceFormatter>());
    // Price is right-aligned and shown through a price formatter.
    price.alignment = Qt::AlignRight | Qt::AlignVCenter;
    m_items->setColumns({ { QStringLiteral("nr"), QStringLiteral("nr"), QStringLiteral("Number") },
                          { QStringLiteral("title"), QStringLiteral("title"), QStringLiteral("Title") },
                          price });
    // Natural comparison sorts item numbers as numbers, so "9" comes before "10".
    m_items->setSortDescriptors({ SortDescriptor(QStringLiteral("nr"), true, SortDescriptor::Comparison::Natural) });
    m_items->setAvoidsEmptySelection(false);
    m_items->setFetch(&context, QString::fromLatin1(MOItem::kEntityName));
    m_categories->setSortDescriptors({ SortDescriptor(QStringLiteral("title"), true, SortDescriptor::Comparison::Natural) });
    m_categories->setFetch(&context, QString::fromLatin1(MOCategory::kEntityName));
    m_smartCollections->setSortDescriptors({ SortDescriptor(QStringLiteral("title")) });
    // Only smart collections whose target entity is the item entity appear.
    m_smartCollections->setFetch(&context, QString::fromLatin1(MOSmartCollection::kEntityName),
                                 Predicate::parse(QStringLiteral("targetEntityName == %@"),
                                                  { QString::fromLatin1(MOItem::kEntityName) }));
}

INCatalogInspectorController::~INCatalogInspectorController() = default;

bool INCatalogInspectorController::usesCostPrices()
{
    return UserDefaults::standard()
        .volatileDomainForName(QString::fromLatin1(kVolatileDomainName))
        .value(QString::fromLatin1(kUsesCostPricesKey))
        .toBool();
}

void INCatalogInspectorController::setUsesCostPrices(bool uses)
{
    // Writes the choice as the only key given to the volatile domain.
    UserDefaults::standard().setVolatileDomain({ { QString::fromLatin1(kUsesCostPricesKey), uses } },
                                               QString::fromLatin1(kVolatileDomainName));
}

QTableView *INCatalogInspectorController::tableView() const
{
    // Null until the view is loaded.
    return m_ui ? m_ui->tableView : nullptr;
}

void INCatalogInspectorController::selectCategory(const QVariant &object)
{
    KeyValueCoding *chosen = KeyValue::object(object);
    if (dynamic_cast<MOCategory *>(chosen)) {
        // A category filters to the items whose category is that object.
        m_items->setFilterPredicate(Predicate::parse(QStringLiteral("category == %@"), { object }));
    } else if (auto *collection = dynamic_cast<MOSmartCollection *>(chosen)) {
        // The error is checked before the predicate: an unreadable filter shows no items, and a
        // collection without a predicate shows every item.
        Error error;
        PredicatePtr filter = collection->predicate(&error);
        // A filter that cannot be read shows nothing rather than the whole catalogue.
        m_items->setFilterPredicate(!error.isNull() ? Predicate::falsePredicate()
                                        : filter    ? filter
                                                    : Predicate::truePredicate());
    } else {
        // Anything else, the placeholder included, shows every item.
        m_items->setFilterPredicate(Predicate::truePredicate());
    }
}

QWidget *INCatalogInspectorController::loadView()
{
    auto *view = new QWidget;
    m_ui = std::make_unique<Ui::CatalogInspector>();
    m_ui->setupUi(view);

    VQMultipleEntitiesPopUpButton *popUp = m_ui->categoriesPopUpButton;
    // The placeholder first, so that it is what the pop-up starts on, as the list starts on every item.
    const QIcon smartFolder = Icons::icon(QStringLiteral("NSFolderSmart"));
    popUp->setPlaceHolder(localizedAppString(QStringLiteral("All Items")));
    popUp->setPlaceHolderImage(smartFolder);
    popUp->addArrayController(m_categories, Icons::icon(QStringLiteral("product_small")), QStringLiteral("title"));
    popUp->addArrayController(m_smartCollections, smartFolder, QStringLiteral("title"));
    popUp->setIconSize(QSize(16, 16));
    connect(popUp, &VQMultipleEntitiesPopUpButton::selectedObjectChanged, this,
            [this, popUp] { selectCategory(popUp->selectedObject()); });

    // The proxy is parented to the view and goes with it.
    auto *items = new CatalogItemsModel(view);
    items->setSourceModel(m_items);
    m_ui->tableView->setModel(items);
    m_ui->tableView->setItemDelegate(new INColorCodedRowDelegate(m_ui->tableView));
    // Section 1 is the title column, which takes the width number and price leave.
    m_ui->tableView->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // Number and price as wide as the rows in view need: sizing them to their contents read every item
    // of the catalogue when the lines first showed.
    ListColumnWidths::keepShownValuesWhole(*m_ui->tableView, { 0, 2 });
    m_ui->tableView->verticalHeader()->hide();

    // The check box starts from the stored choice, and toggling it writes straight back.
    m_ui->costPriceCheckBox->setChecked(usesCostPrices());
    connect(m_ui->costPriceCheckBox, &QCheckBox::toggled, this, [](bool on) { setUsesCostPrices(on); });
    return view;
}
