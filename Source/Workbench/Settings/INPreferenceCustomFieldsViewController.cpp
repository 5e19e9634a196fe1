/*
 * Builds the custom-fields settings page as one list section of attribute objects, filtered by a
 * predicate that names the selected context and, unless the system-fields default is on, leaves
 * out names beginning with "@". The constructor adds the section with a predicate that matches
 * nothing, then selects the first offered context, which replaces it. The header's context menu
 * and system check box call setSelectedContext and setDisplaysSystemFields, and both rebuild the
 * predicate through attributesPredicate. Inserting a field is refused while no context is
 * selected, so each new field carries the context the list is showing.
 */
#include "Workbench/Settings/INPreferenceCustomFieldsViewController.h"

#include "Model/Entities/MOAttribute.h"
#include "Model/Entities/MOEntryType.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>

namespace {

const QString kDisplaySystemCustomFields = QStringLiteral("INDisplaySystemCustomFields");

} // namespace

INPreferenceCustomFieldsViewController::INPreferenceCustomFieldsViewController(INWorkbench *workbench,
                                                                               const QString &nibName, QObject *parent)
    : INPreferenceListViewController(workbench, nibName, parent)
{
    setDescription(QStringLiteral("Fields of your own for clients, catalogue items, projects, line items and "
                                  "each document type."));
    INPreferenceListConfiguration list;
    list.title = QStringLiteral("Custom Fields");
    list.entityName = QString::fromLatin1(MOAttribute::kEntityName);
    list.columns = { ArrangedColumn(QStringLiteral("name"), QStringLiteral("name"), QStringLiteral("Name")),
                     ArrangedColumn(QStringLiteral("defaultValue"), QStringLiteral("defaultValue"),
                                    QStringLiteral("Default Value")) };
    list.orderKey = QStringLiteral("order");
    list.dragType = QStringLiteral("attribute.private");
    // Matches nothing until setSelectedContext below installs the real predicate, so the list
    // never shows the fields of every context at once.
    list.predicate = Predicate::falsePredicate();
    // Answering nullptr with no selected context inserts nothing; a new field takes the selected
    // context, so it matches the current predicate and appears in the list.
    list.insert = [this](ManagedObjectContext &context) -> ManagedObject * {
        if (m_selectedContext.isEmpty())
            return nullptr;
        auto *field = context.insertNewObject<MOAttribute>(QString::fromLatin1(MOAttribute::kEntityName));
        field->setContext(m_selectedContext);
        return field;
    };
    list.fields = { { QStringLiteral("name"), QStringLiteral("Name") },
                    { QStringLiteral("defaultValue"), QStringLiteral("Default value") },
                    { QStringLiteral("visible"), QStringLiteral("Visible"), INPreferenceField::Kind::Check } };
    addSection(std::move(list));
    // attributeContexts always begins with the four fixed records, so the page opens on the
    // "Client" context.
    const QVariantList contexts = attributeContexts();
    if (!contexts.isEmpty())
        setSelectedContext(contexts.first().toMap().value(QStringLiteral("attributeContext")).toString());
}

QVariantList INPreferenceCustomFieldsViewController::attributeContexts() const
{
    QVariantList contexts;
    const QList<std::pair<const char *, const char *>> fixed {
        { "Clients", "Client" }, { "Catalog Items", "Item" }, { "Projects", "Project" }, { "Line Items", "LineItem" }
    };
    // Only the four fixed labels are localized; document type labels are shown as stored.
    for (const auto &[title, context] : fixed)
        contexts.append(QVariantMap { { QStringLiteral("label"), localizedAppString(QString::fromLatin1(title)) },
                                      { QStringLiteral("attributeContext"), QString::fromLatin1(context) } });
    // Without a context only the fixed four are offered; document types come sorted by label
    // ignoring case, and a type with an empty attributeContext gets no entry.
    if (ManagedObjectContext *context = managedObjectContext()) {
        const QList<ManagedObject *> types = context->executeFetchRequest(FetchRequest(
            QString::fromLatin1(MOEntryType::kEntityName), {},
            { SortDescriptor(QStringLiteral("label"), true, SortDescriptor::Comparison::CaseInsensitive) }));
        for (ManagedObject *object : types) {
            auto *type = dynamic_cast<MOEntryType *>(object);
            if (type && !type->attributeContext().isEmpty())
                contexts.append(QVariantMap { { QStringLiteral("label"), type->label() },
                                              { QStringLiteral("attributeContext"), type->attributeContext() } });
        }
    }
    return contexts;
}

void INPreferenceCustomFieldsViewController::setSelectedContext(const QString &context)
{
    m_selectedContext = context;
    // section(0) is the single section added in the constructor; setting its predicate makes the
    // list re-filter for the new context.
    section(0)->setPredicate(attributesPredicate());
}

PredicatePtr INPreferenceCustomFieldsViewController::attributesPredicate() const
{
    // Without a context the false predicate shows an empty list rather than every field.
    if (m_selectedContext.isEmpty())
        return Predicate::falsePredicate();
    if (displaysSystemFields())
        return Predicate::parse(QStringLiteral("context like %@"), { m_selectedContext });
    // System fields are those whose name begins with "@": with context "Item", a field named
    // "@sku" shows only while the default is on.
    return Predicate::parse(QStringLiteral("context like %@ and not name BEGINSWITH '@'"), { m_selectedContext });
}

bool INPreferenceCustomFieldsViewController::displaysSystemFields() const
{
    // A missing default reads as false through toBool, so system fields stay hidden until the user
    // turns them on; no workbench also answers false.
    return workbench() && workbench()->userDefaults().value(kDisplaySystemCustomFields).toBool();
}

void INPreferenceCustomFieldsViewController::setDisplaysSystemFields(bool displays)
{
    // Without a workbench there is no defaults store, so the choice is dropped and the predicate
    // is left as it was.
    if (!workbench())
        return;
    workbench()->userDefaults().setValue(displays, kDisplaySystemCustomFields);
    section(0)->setPredicate(attributesPredicate());
}

void INPreferenceCustomFieldsViewController::setupHeader(QFormLayout *form)
{
    m_contextPopUp = new QComboBox;
    m_contextPopUp->setObjectName(QStringLiteral("contextPopUp"));
    auto *label = new QLabel(localizedAppString(QStringLiteral("Fields of:")));
    label->setBuddy(m_contextPopUp);
    form->addRow(label, m_contextPopUp);
    // activated fires only on a user choice, not on the setCurrentIndex in refreshContextPopUp, so
    // filling the menu does not reselect; each item's data is its attributeContext string.
    connect(m_contextPopUp, &QComboBox::activated, this,
            [this](int index) { setSelectedContext(m_contextPopUp->itemData(index).toString()); });
    auto *system = new QCheckBox(localizedAppString(QStringLiteral("Show system fields")));
    system->setObjectName(QStringLiteral("systemFieldsCheckBox"));
    system->setChecked(displaysSystemFields());
    connect(system, &QCheckBox::toggled, this, &INPreferenceCustomFieldsViewController::setDisplaysSystemFields);
    form->addRow(system);
    // Filled last, once the combo box exists, since refreshContextPopUp returns early while
    // m_contextPopUp is null.
    refreshContextPopUp();
}

void INPreferenceCustomFieldsViewController::refreshContextPopUp()
{
    if (!m_contextPopUp)
        return;
    m_contextPopUp->clear();
    for (const QVariant &context : attributeContexts()) {
        const QVariantMap record = context.toMap();
        m_contextPopUp->addItem(record.value(QStringLiteral("label")).toString(),
                                record.value(QStringLiteral("attributeContext")));
    }
    // findData gives -1 when the selected context is no longer offered, which leaves the menu with
    // no current item.
    m_contextPopUp->setCurrentIndex(m_contextPopUp->findData(m_selectedContext));
}
