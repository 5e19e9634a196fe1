/*
 * Builds the document-types settings page: one list of entry types sorted by label, with columns
 * for the label, number format and an attachable mark, and an editor for each type's label,
 * numbering, payment options, sidebar display, layout, payment type and subject. Plain types are
 * inserted by the list's insert callback; attachable ones come from the header button through
 * addNewDocumentType, which inserts directly and then selects the new type. Both paths go through
 * insertDocumentType, so every new type gets the last Entry-scoped layout fetched and a localized
 * placeholder label. listOfTypes supplies the list's base configuration around the number format
 * formatter it is given.
 */
#include "Workbench/Settings/INPreferenceDocumentTypesViewController.h"

#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOLayout.h"
#include "Model/Entities/MOPaymentType.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "ViewsAndControls/Controls/Icons.h"
#include "Workbench/Settings/INNumberFormatFormatter.h"
#include "Workbench/Settings/INPreferenceMarkFormatter.h"

#include <QFormLayout>
#include <QPushButton>

namespace {

MOEntryType *insertDocumentType(ManagedObjectContext &context, bool attachable)
{
    MOEntryType *type = MOEntryType::insertEntryType(context, attachable);
    // The fetch gives no sort order, so which Entry layout comes last follows the store's order;
    // with none, the type gets no layout.
    const QList<ManagedObject *> layouts = context.executeFetchRequest(
        FetchRequest(QString::fromLatin1(MOLayout::kEntityName),
                     Predicate::parse(QStringLiteral("scope == %@"), { QStringLiteral("Entry") })));
    type->setLayout(layouts.isEmpty() ? nullptr : dynamic_cast<MOLayout *>(layouts.last()));
    type->setLabel(
        localizedAppString(attachable ? QStringLiteral("New Attachable Type") : QStringLiteral("New Document Type")));
    return type;
}

// Builds a to-one editor field whose choices are objects of entity, titled by titleKey: the layout
// field lists MOLayout objects by their name.
INPreferenceField toOne(const char *keyPath, const char *label, const char *entity, const char *titleKey)
{
    INPreferenceField field { QString::fromLatin1(keyPath), QString::fromLatin1(label),
                              INPreferenceField::Kind::ToOne };
    field.choiceEntity = QString::fromLatin1(entity);
    field.choiceTitleKey = QString::fromLatin1(titleKey);
    return field;
}

} // namespace

INPreferenceDocumentTypesViewController::INPreferenceDocumentTypesViewController(INWorkbench *workbench,
                                                                                 const QString &nibName,
                                                                                 QObject *parent)
    : INPreferenceListViewController(workbench, nibName, parent)
{
    setDescription(QStringLiteral("The kinds of documents you write, each with its numbers, texts and layout."));
    // One formatter instance serves both the Number Format column and the numberFormat editor
    // field, so both show a format the same way.
    const auto formats = std::make_shared<INNumberFormatFormatter>(INNumberFormatFormatter::Roll::Documents);
    INPreferenceListConfiguration list = listOfTypes(formats);
    // The Kind column passes isAttachable through a mark formatter built with the word
    // "Attachable".
    list.columns.append(ArrangedColumn(QStringLiteral("isAttachable"), QStringLiteral("isAttachable"),
                                       QStringLiteral("Kind"),
                                       std::make_shared<INPreferenceMarkFormatter>(QStringLiteral("Attachable"))));
    // The list's own add inserts only plain types; attachable types go through addNewDocumentType
    // instead.
    list.insert = [](ManagedObjectContext &context) -> ManagedObject * { return insertDocumentType(context, false); };
    INPreferenceField numberFormat { QStringLiteral("numberFormat"), QStringLiteral("Number format") };
    numberFormat.formatter = formats;
    list.fields
        = { { QStringLiteral("label"), QStringLiteral("Label") },
            numberFormat,
            { QStringLiteral("counter"), QStringLiteral("Next number"), INPreferenceField::Kind::Integer },
            { QStringLiteral("acceptsPayment"), QStringLiteral("Accepts payments"), INPreferenceField::Kind::Check },
            { QStringLiteral("showsInSidebar"), QStringLiteral("Shown in the sidebar"),
              INPreferenceField::Kind::Check },
            toOne("layout", "Layout", MOLayout::kEntityName, "name"),
            toOne("paymentType", "Payment type", MOPaymentType::kEntityName, "name"),
            { QStringLiteral("subject"), QStringLiteral("Subject") } };
    addSection(std::move(list));
}

INPreferenceListConfiguration
INPreferenceDocumentTypesViewController::listOfTypes(std::shared_ptr<const Formatter> formats)
{
    INPreferenceListConfiguration list;
    list.title = QStringLiteral("Document Types");
    list.entityName = QString::fromLatin1(MOEntryType::kEntityName);
    list.columns = { ArrangedColumn(QStringLiteral("label"), QStringLiteral("label"), QStringLiteral("Label")),
                     ArrangedColumn(QStringLiteral("numberFormat"), QStringLiteral("numberFormat"),
                                    QStringLiteral("Number Format"), std::move(formats)) };
    list.sortDescriptors
        = { SortDescriptor(QStringLiteral("label"), true, SortDescriptor::Comparison::CaseInsensitive) };
    return list;
}

MOEntryType *INPreferenceDocumentTypesViewController::addNewDocumentType(bool attachable)
{
    // Plain types go through the section's add, which calls the insert callback set in the
    // constructor.
    if (!attachable)
        return dynamic_cast<MOEntryType *>(section(0)->add());
    ManagedObjectContext *context = managedObjectContext();
    // No context means nothing is inserted and nullptr is answered.
    if (!context)
        return nullptr;
    MOEntryType *type = insertDocumentType(*context, true);
    // Pending changes are processed before selectObject, so the inserted type reaches the
    // section's array controller before it is selected.
    context->processPendingChanges();
    section(0)->arrayController()->selectObject(KeyValue::fromObject(type));
    return type;
}

void INPreferenceDocumentTypesViewController::setupHeader(QFormLayout *form)
{
    auto *attachable = new QPushButton(Icons::icon(QStringLiteral("mail-attachment")),
                                       localizedAppString(QStringLiteral("Add Attachable Type")));
    attachable->setObjectName(QStringLiteral("addAttachableTypeButton"));
    attachable->setToolTip(
        localizedAppString(QStringLiteral("A type of document sent along with another, such as a reminder")));
    // The returned type is not needed here; it shows up selected in the list.
    connect(attachable, &QPushButton::clicked, this, [this] { addNewDocumentType(true); });
    form->addRow(attachable);
}
