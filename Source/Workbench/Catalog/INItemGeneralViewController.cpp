/*
 * Shows and edits one MOItem. setRepresentedObject passes the object to the price-rules and
 * attributes controllers, picks the default client group the first time, and rebinds the fields.
 * loadView builds the form, embeds both child views, and wires the client-group chooser and the
 * gross field. The gross price is not bound: showGross pushes it after each group change, each
 * context change and each edit, and the gross field's editingFinished handler writes it back.
 * item() and clientGroup() yield null for deleted objects, so every path tolerates a missing item
 * or group.
 */
#include "Workbench/Catalog/INItemGeneralViewController.h"

#include "Model/Entities/MOClientGroup.h"
#include "Model/Entities/MOItem.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "ViewsAndControls/Controllers/ItemRoles.h"
#include "ViewsAndControls/Formatters/INPriceFormatter.h"
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"
#include "Workbench/Catalog/INPriceRulesViewController.h"
#include "Workbench/CustomFields/INAttributesViewController.h"
#include "Workbench/Support/INColorLabelMenuDelegate.h"
#include "Workbench/View/DetailFieldBindings.h"

#include "ui_ItemGeneralView.h"

#include <QVBoxLayout>

// Both child controllers are QObject children of this controller; the attributes controller also
// needs the workbench.
INItemGeneralViewController::INItemGeneralViewController(INWorkbench *workbench, QObject *parent)
    : INWorkbenchDetailViewController(workbench, parent)
    , m_priceRules(new INPriceRulesViewController(this))
    , m_attributes(new INAttributesViewController(this))
{
    m_attributes->setWorkbench(workbench);
    setTitle(localizedAppString(QStringLiteral("General")));
}

INItemGeneralViewController::~INItemGeneralViewController()
{
    // The context connection is cut here, while m_ui still exists, so a change notice during
    // teardown cannot reach showGross.
    disconnect(m_changes);
}

MOItem *INItemGeneralViewController::item() const
{
    // An object that is not an item, or an item that was deleted, counts as no item.
    auto *item = dynamic_cast<MOItem *>(KeyValue::object(representedObject()));
    return item && !item->isDeleted() ? item : nullptr;
}

UndoManager *INItemGeneralViewController::undoManager() const
{
    return managedObjectContext() ? managedObjectContext()->undoManager() : nullptr;
}

void INItemGeneralViewController::setRepresentedObject(const QVariant &object)
{
    // The base class records the object first, because item() and the children read it from there.
    INWorkbenchDetailViewController::setRepresentedObject(object);
    MOItem *shown = item();
    // A group is chosen only when none is held, so a group picked for one item stays when another
    // item is shown.
    if (!clientGroup() && shown && shown->managedObjectContext())
        setClientGroup(MOClientGroup::defaultClientGroupInManagedObjectContext(*shown->managedObjectContext()));
    m_priceRules->setRepresentedObject(object);
    m_attributes->setRepresentedObject(object);
    bindFields();
}

MOClientGroup *INItemGeneralViewController::clientGroup() const
{
    // A held group that has since been deleted reads as null, which gross() passes on to the item.
    auto *group = dynamic_cast<MOClientGroup *>(m_clientGroup.get());
    return group && !group->isDeleted() ? group : nullptr;
}

void INItemGeneralViewController::setClientGroup(MOClientGroup *group)
{
    m_clientGroup = ManagedObjectHold(group);
    showGross();
}

std::optional<Decimal> INItemGeneralViewController::gross() const
{
    MOItem *shown = item();
    return shown ? shown->grossForClientGroup(clientGroup()) : std::nullopt;
}

void INItemGeneralViewController::setGross(const std::optional<Decimal> &gross)
{
    // Without an item the edit is dropped; nullopt is passed through to clear the price.
    if (MOItem *shown = item())
        shown->setGrossForClientGroup(gross, clientGroup());
}

void INItemGeneralViewController::setLabelColorIndex(int label)
{
    if (MOItem *shown = item())
        shown->setLabelColorIndex(label);
}

QWidget *INItemGeneralViewController::loadView()
{
    auto *view = new QWidget;
    m_ui = std::make_unique<Ui::ItemGeneralView>();
    m_ui->setupUi(view);
    InterfaceLocalizer().localize(view);

    auto *rulesLayout = new QVBoxLayout(m_ui->priceRulesHostView);
    rulesLayout->setContentsMargins(0, 0, 0, 0);
    rulesLayout->addWidget(m_priceRules->view());
    m_attributes->placeInto(m_ui->attributesHostView);
    // The stored tab index is restored on each view load, and the lambda keeps it current.
    m_ui->tabView->setCurrentIndex(m_selectedTabViewIndex);
    connect(m_ui->tabView, &QTabWidget::currentChanged, this, [this](int index) { m_selectedTabViewIndex = index; });

    m_ui->labelButton->setMenu(INColorLabelMenuDelegate::colorLabelMenu([this](int label) { setLabelColorIndex(label); },
                                                                        m_ui->labelButton));

    // The chooser model and live refresh exist only when a context is known at load time.
    // Otherwise m_clientGroups stays null and showGross skips the chooser.
    if (ManagedObjectContext *context = managedObjectContext()) {
        m_clientGroups = new ArrayController(this);
        m_clientGroups->setColumns({ ArrangedColumn(QStringLiteral("name"), QStringLiteral("name"), QString()) });
        m_clientGroups->setSortDescriptors({ SortDescriptor(QStringLiteral("name"), true, SortDescriptor::Comparison::CaseInsensitive) });
        m_clientGroups->setFetch(context, QString::fromLatin1(MOClientGroup::kEntityName));
        m_ui->clientGroupChooser->setModel(m_clientGroups);
        // activated fires only on a user's choice, not on the setCurrentIndex in showGross, so
        // showing a group does not set it again.
        connect(m_ui->clientGroupChooser, &QComboBox::activated, this, [this](int row) {
            setClientGroup(dynamic_cast<MOClientGroup *>(KeyValue::object(m_clientGroups->objectAt(row))));
        });
        // Prices and taxes change the gross price shown.
        m_changes = connect(context, &ManagedObjectContext::objectsDidChange, this, [this](const ObjectsChange &) { showGross(); });
    }
    connect(m_ui->grossField, &QLineEdit::editingFinished, this, [this] {
        // Text that was not edited is not parsed again.
        if (!m_ui->grossField->isModified())
            return;
        // The flag is cleared first so the typing guard in showGross lets it rewrite the field.
        m_ui->grossField->setModified(false);
        QVariant value;
        QString why;
        if (INPriceFormatter().getObjectValue(&value, m_ui->grossField->text(), &why)) {
            setGross(value.isNull() ? std::nullopt : std::optional<Decimal>(value.value<Decimal>()));
        } else {
            // On a parse failure the reason goes into the tooltip, and showGross below puts back
            // the stored gross price.
            m_ui->grossField->setToolTip(why);
        }
        showGross();
    });
    bindFields();
    return view;
}

void INItemGeneralViewController::bindFields()
{
    // Does nothing before the view is loaded; loadView binds once the form exists.
    if (!m_ui)
        return;
    const auto price = BinderOptions::withFormatter(std::make_shared<INPriceFormatter>());
    // Binding to a null item leaves the fields with no item to edit.
    DetailFieldBindings::bind(m_ui->nrField->parentWidget(), item(),
                              { { QStringLiteral("nrField"), QStringLiteral("nr") },
                                { QStringLiteral("titleField"), QStringLiteral("title") },
                                { QStringLiteral("descField"), QStringLiteral("desc") },
                                { QStringLiteral("priceField"), QStringLiteral("price"), price },
                                { QStringLiteral("costPriceField"), QStringLiteral("costPrice"), price } });
    m_ui->labelButton->setEnabled(item() != nullptr);
    m_ui->grossField->setEnabled(item() != nullptr);
    showGross();
}

void INItemGeneralViewController::showGross()
{
    if (!m_ui)
        return;
    if (m_clientGroups) {
        // Moves the chooser to the held group, or to the row found for an empty value when there
        // is none.
        const qsizetype row = m_clientGroups->indexOfObject(clientGroup() ? KeyValue::fromObject(clientGroup()) : QVariant());
        m_ui->clientGroupChooser->setCurrentIndex(int(row));
    }
    // What the user is typing stays until they finish.
    if (m_ui->grossField->hasFocus() && m_ui->grossField->isModified())
        return;
    const std::optional<Decimal> value = gross();
    m_ui->grossField->setText(value ? INPriceFormatter().stringForObjectValue(QVariant::fromValue(*value)) : QString());
    // Clearing the modified flag means the guard above only ever sees the user's own edits.
    m_ui->grossField->setModified(false);
}
