/*
 * Builds the taxes settings page from four list sections added in a fixed order (tax groups, tax
 * rules, client groups, item groups), which the header's accessors reach by index 0 to 3.
 * Selecting a tax group narrows the rules section to that group's rules; with nothing selected,
 * the rules list matches nothing. A combo box in the page header lists the arranged tax groups and
 * marks the current default. It is rebuilt when the tax-group list rearranges or the default
 * changes, and choosing an entry calls makeDefault on that group.
 */
#include "Workbench/Settings/INPreferenceTaxesViewController.h"

#include "Model/Entities/MOClientGroup.h"
#include "Model/Entities/MOItemGroup.h"
#include "Model/Entities/MOTaxGroup.h"
#include "Model/Entities/MOTaxRule.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "ViewsAndControls/Formatters/INPriceFormatter.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>

namespace {

// A tax's mode (-1 not used, 0 on the net amount, k on the net plus the first k taxes) as the index of
// its menu, and back.
class TaxModeTransformer : public ValueTransformer
{
public:
    // Shifts by one so mode -1 lands on "Not used" at index 0; a null mode also shows as index 0.
    // Example: mode 1 (net plus tax 1) becomes index 2, "On the net amount and tax 1".
    QVariant transformedValue(const QVariant &value) const override { return value.isNull() ? 0 : value.toInt() + 1; }
    bool allowsReverseTransformation() const override { return true; }
    // Undoes the shift, so index 0 is stored as -1 and index 3 as 2.
    QVariant reverseTransformedValue(const QVariant &value) const override { return value.toInt() - 1; }
};

QList<INPreferenceField> taxFields()
{
    // Ordered to match the transformer's indices: entry k is mode k - 1.
    static const QStringList modes { QStringLiteral("Not used"), QStringLiteral("On the net amount"),
                                     QStringLiteral("On the net amount and tax 1"),
                                     QStringLiteral("On the net amount and taxes 1 and 2") };
    // One formatter, allowing 0 to 4 fraction digits, is shared by all three rate fields.
    auto rates = std::make_shared<INPriceFormatter>();
    rates->setFractionDigits(0, 4);
    // One transformer instance serves all three mode fields.
    const auto transformer = std::make_shared<TaxModeTransformer>();
    QList<INPreferenceField> fields;
    // Each tax adds three fields (name, mode, rate), so the list holds nine, with keys such as
    // tax2Name, tax2Mode and tax2Rate.
    for (int number = 1; number <= 3; ++number) {
        const QString tax = QStringLiteral("tax%1").arg(number);
        const QString title = QStringLiteral("Tax %1").arg(number);
        fields.append({ tax + QStringLiteral("Name"), title + QStringLiteral(" name") });
        // The menu is cut to number + 1 titles, so a tax can only be computed on the taxes before
        // it: tax 1 offers two choices, tax 3 all four.
        INPreferenceField mode { tax + QStringLiteral("Mode"), title + QStringLiteral(" computed"),
                                 INPreferenceField::Kind::Choice, modes.mid(0, number + 1) };
        mode.transformer = transformer;
        fields.append(mode);
        INPreferenceField rate { tax + QStringLiteral("Rate"), title + QStringLiteral(" rate (%)") };
        rate.formatter = rates;
        fields.append(rate);
    }
    return fields;
}

ArrangedColumn statusColumn()
{
    return ArrangedColumn(QStringLiteral("localizedStatus"), QStringLiteral("localizedStatus"),
                          QStringLiteral("Status"));
}

ArrangedColumn nameColumn()
{
    return ArrangedColumn(QStringLiteral("name"), QStringLiteral("name"), QStringLiteral("Name"));
}

// Ascending, ignoring case. Shared by the tax group, client group and item group sections.
SortDescriptor byName()
{
    return SortDescriptor(QStringLiteral("name"), true, SortDescriptor::Comparison::CaseInsensitive);
}

} // namespace

INPreferenceTaxesViewController::INPreferenceTaxesViewController(INWorkbench *workbench, const QString &nibName,
                                                                 QObject *parent)
    : INPreferenceListViewController(workbench, nibName, parent)
{
    setDescription(QStringLiteral("Which taxes apply depends on the tax group of what is sold and the client "
                                  "group of whom it is sold to."));
    // Sections must be added in this order, because taxGroups(), taxRules(), clientGroups() and
    // itemGroups() look them up by position.
    INPreferenceListConfiguration taxGroups;
    taxGroups.title = QStringLiteral("Tax Groups");
    taxGroups.entityName = QString::fromLatin1(MOTaxGroup::kEntityName);
    taxGroups.columns
        = { nameColumn(),
            ArrangedColumn(QStringLiteral("shortName"), QStringLiteral("shortName"), QStringLiteral("Short Name")),
            statusColumn() };
    taxGroups.sortDescriptors = { byName() };
    // Called with the context the section passes whenever a new tax group is added.
    taxGroups.insert = [](ManagedObjectContext &context) -> ManagedObject * {
        return MOTaxGroup::insertTaxGroupInManagedObjectContext(context);
    };
    taxGroups.fields = { { QStringLiteral("name"), QStringLiteral("Name") },
                         { QStringLiteral("shortName"), QStringLiteral("Short name") } };
    addSection(std::move(taxGroups));

    INPreferenceListConfiguration rules;
    rules.title = QStringLiteral("Taxes of the Tax Group by Client Group");
    rules.entityName = QString::fromLatin1(MOTaxRule::kEntityName);
    rules.columns
        = { ArrangedColumn(QStringLiteral("clientGroup"), QStringLiteral("clientGroup.name"),
                           QStringLiteral("Client Group")),
            ArrangedColumn(QStringLiteral("buttonTitle"), QStringLiteral("buttonTitle"), QStringLiteral("Taxes")) };
    rules.sortDescriptors
        = { SortDescriptor(QStringLiteral("clientGroup.name"), true, SortDescriptor::Comparison::CaseInsensitive) };
    // The rules list starts out matching nothing until showTaxRulesOfSelectedGroup replaces the
    // predicate. It has no insert and is not deletable, so its rows come only from the model.
    rules.predicate = Predicate::falsePredicate();
    rules.deletable = false;
    // A rule is edited through the nine tax fields built above.
    rules.fields = taxFields();
    addSection(std::move(rules));

    INPreferenceListConfiguration clientGroups;
    clientGroups.title = QStringLiteral("Client Groups");
    clientGroups.entityName = QString::fromLatin1(MOClientGroup::kEntityName);
    clientGroups.columns = { nameColumn(), statusColumn() };
    clientGroups.sortDescriptors = { byName() };
    clientGroups.insert = [](ManagedObjectContext &context) -> ManagedObject * {
        return MOClientGroup::insertClientGroupInManagedObjectContext(context);
    };
    clientGroups.fields = { { QStringLiteral("name"), QStringLiteral("Name") } };
    addSection(std::move(clientGroups));

    INPreferenceListConfiguration itemGroups;
    itemGroups.title = QStringLiteral("Item Groups");
    itemGroups.entityName = QString::fromLatin1(MOItemGroup::kEntityName);
    itemGroups.columns
        = { nameColumn(),
            ArrangedColumn(QStringLiteral("taxGroup"), QStringLiteral("taxGroup.name"), QStringLiteral("Tax Group")),
            statusColumn() };
    itemGroups.sortDescriptors = { byName() };
    itemGroups.insert = [](ManagedObjectContext &context) -> ManagedObject * {
        return MOItemGroup::insertItemGroupInManagedObjectContext(context);
    };
    // A to-one field: the item group's tax group is picked from the tax groups, titled by their
    // name.
    INPreferenceField taxGroup { QStringLiteral("taxGroup"), QStringLiteral("Tax group"),
                                 INPreferenceField::Kind::ToOne };
    taxGroup.choiceEntity = QString::fromLatin1(MOTaxGroup::kEntityName);
    taxGroup.choiceTitleKey = QStringLiteral("name");
    itemGroups.fields = { { QStringLiteral("name"), QStringLiteral("Name") }, taxGroup };
    addSection(std::move(itemGroups));

    // The rules follow the tax group selection. The default menu is rebuilt whenever the tax
    // groups are added, removed or re-sorted.
    connect(this->taxGroups(), &INPreferenceListSection::selectedObjectChanged, this,
            &INPreferenceTaxesViewController::showTaxRulesOfSelectedGroup);
    connect(this->taxGroups()->arrayController(), &ArrayController::arrangedObjectsChanged, this,
            &INPreferenceTaxesViewController::refreshDefaultPopUp);
    // Runs once now, so the rules match the initial selection before any change signal.
    showTaxRulesOfSelectedGroup();
}

MOTaxGroup *INPreferenceTaxesViewController::defaultTaxGroup() const
{
    ManagedObjectContext *context = managedObjectContext();
    // Without a context there is no default, and the answer is null.
    return context ? MOTaxGroup::defaultTaxGroupInManagedObjectContext(*context) : nullptr;
}

void INPreferenceTaxesViewController::setDefaultTaxGroup(MOTaxGroup *group)
{
    // Nothing happens for a null group or the current default. The menu is rebuilt either way, so
    // it always shows the actual default.
    if (group && group != defaultTaxGroup())
        group->makeDefault();
    refreshDefaultPopUp();
}

void INPreferenceTaxesViewController::setupHeader(QFormLayout *form)
{
    // The combo box exists only after setupHeader, and refreshDefaultPopUp does nothing before
    // that. The QPointer turns null if the widget is destroyed.
    m_defaultPopUp = new QComboBox;
    m_defaultPopUp->setObjectName(QStringLiteral("defaultTaxGroupPopUp"));
    auto *label = new QLabel(localizedAppString(QStringLiteral("Default tax group:")));
    label->setBuddy(m_defaultPopUp);
    form->addRow(label, m_defaultPopUp);
    // QComboBox emits activated only for a choice the user makes, so the setCurrentIndex in
    // refreshDefaultPopUp does not call back here.
    connect(m_defaultPopUp, &QComboBox::activated, this, [this](int index) {
        // The item data is the object variant stored by refreshDefaultPopUp. If it is not a tax
        // group, the cast gives null, which setDefaultTaxGroup ignores.
        setDefaultTaxGroup(dynamic_cast<MOTaxGroup *>(KeyValue::object(m_defaultPopUp->itemData(index))));
    });
    refreshDefaultPopUp();
}

void INPreferenceTaxesViewController::showTaxRulesOfSelectedGroup()
{
    ManagedObject *group = taxGroups()->selectedObject();
    // With a selected group, the rules are those whose taxGroup is that group; with none, the
    // false predicate empties the list.
    taxRules()->setPredicate(group ? Predicate::parse(QStringLiteral("taxGroup == %@"), { KeyValue::fromObject(group) })
                                   : Predicate::falsePredicate());
}

void INPreferenceTaxesViewController::refreshDefaultPopUp()
{
    if (!m_defaultPopUp)
        return;
    // Rebuilt from scratch in arranged order, which is by name.
    m_defaultPopUp->clear();
    const MOTaxGroup *chosen = defaultTaxGroup();
    for (const QVariant &object : taxGroups()->arrayController()->arrangedObjects()) {
        // Entries that are not tax groups are left out of the menu.
        auto *group = dynamic_cast<MOTaxGroup *>(KeyValue::object(object));
        if (!group)
            continue;
        m_defaultPopUp->addItem(group->name(), object);
        // count() - 1 is the item just added, so the default's entry becomes current.
        if (group == chosen)
            m_defaultPopUp->setCurrentIndex(m_defaultPopUp->count() - 1);
    }
}
