/*
 * Lists the document lines that use the represented item in a table. An ArrayController fetches
 * the line items of that item from the item's own context and keeps them sorted by entry date,
 * newest first. The constructor sets the columns and the sort once, and setRepresentedObject only
 * changes which item the fetch asks for. loadView attaches the table to the controller and turns a
 * double-click on a row into a workbench action that selects that line's entry.
 */
#include "Workbench/Catalog/INItemUsageViewController.h"

#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOLineItem.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"
#include "Workbench/Actions/INWorkbenchAction.h"
#include "Workbench/Documents/INQuantityFormatter.h"

#include "ui_ItemUsageView.h"

#include <QHeaderView>

INItemUsageViewController::INItemUsageViewController(INWorkbench *workbench, QObject *parent)
    : INWorkbenchDetailViewController(workbench, parent)
    , m_lines(new ArrayController(this))
{
    setTitle(localizedAppString(QStringLiteral("Usage")));
    // The quantity column is built apart so its right alignment can be set before it joins the
    // list; each column gives an identifier, a key path read from the line item and a title.
    ArrangedColumn quantity(QStringLiteral("quantity"), QStringLiteral("quantity1"), QStringLiteral("Quantity"),
                            std::make_shared<INQuantityFormatter>(QString(), nullptr));
    quantity.alignment = Qt::AlignRight | Qt::AlignVCenter;
    m_lines->setColumns({ { QStringLiteral("date"), QStringLiteral("entry.entryDate"), QStringLiteral("Date") },
                          { QStringLiteral("nr"), QStringLiteral("entry.nr"), QStringLiteral("Number") },
                          { QStringLiteral("type"), QStringLiteral("entry.entryType.label"), QStringLiteral("Type") },
                          quantity,
                          { QStringLiteral("client"), QStringLiteral("entry.client.primaryName"), QStringLiteral("Client") } });
    // Descending on the entry's date, so the newest documents come first.
    m_lines->setSortDescriptors({ SortDescriptor(QStringLiteral("entry.entryDate"), false) });
    // The table may be left with no row selected, as after a fresh fetch.
    m_lines->setAvoidsEmptySelection(false);
}

INItemUsageViewController::~INItemUsageViewController() = default;

void INItemUsageViewController::setRepresentedObject(const QVariant &object)
{
    INWorkbenchDetailViewController::setRepresentedObject(object);
    auto *item = dynamic_cast<MOItem *>(KeyValue::object(object));
    // Anything but an item in a context empties the list, so the previous item's lines do not stay
    // on show.
    if (!item || !item->managedObjectContext()) {
        m_lines->setContent({});
        return;
    }
    // The represented object itself fills the %@ of the predicate, so only lines whose item is
    // that object are fetched.
    m_lines->setFetch(item->managedObjectContext(), QString::fromLatin1(MOLineItem::kEntityName),
                      Predicate::parse(QStringLiteral("item == %@"), { object }));
}

QWidget *INItemUsageViewController::loadView()
{
    auto *view = new QWidget;
    m_ui = std::make_unique<Ui::ItemUsageView>();
    m_ui->setupUi(view);
    InterfaceLocalizer().localize(view);
    m_lines->attachView(m_ui->linesTable);
    m_ui->linesTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_ui->linesTable->horizontalHeader()->setStretchLastSection(true);
    connect(m_ui->linesTable, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        // The row is taken in the controller's arranged order, the same sorted order the table
        // shows; a line without an entry, or a controller without a workbench, ignores the
        // double-click.
        auto *line = dynamic_cast<MOLineItem *>(KeyValue::object(m_lines->objectAt(index.row())));
        if (line && line->entry() && workbench())
            workbench()->performAction(INWorkbenchAction::selectActionForEntry(line->entry()));
    });
    return view;
}
