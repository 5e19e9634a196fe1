/*
 * Sets up the payment types page as one list section. Types are sorted by name without regard to
 * case and added through the model's insertPaymentType. Deleting is left on. The form edits the
 * name and the default flag. menuTitle gives a type's title for menus elsewhere.
 */
#include "Workbench/Settings/INPreferencePaymentTypesViewController.h"

#include "Model/Entities/MOPaymentType.h"
#include "Platform/Foundation/StringTables.h"
#include "Workbench/Settings/INPreferenceMarkFormatter.h"

INPreferencePaymentTypesViewController::INPreferencePaymentTypesViewController(INWorkbench *workbench,
                                                                               const QString &nibName, QObject *parent)
    : INPreferenceListViewController(workbench, nibName, parent)
{
    setDescription(QStringLiteral("The ways your clients pay. The default type is proposed for new documents."));
    INPreferenceListConfiguration list;
    list.title = QStringLiteral("Payment Types");
    list.entityName = QString::fromLatin1(MOPaymentType::kEntityName);
    // The Default column shows the localised mark only on the default type's row and stays empty
    // on the others.
    list.columns = { ArrangedColumn(QStringLiteral("name"), QStringLiteral("name"), QStringLiteral("Name")),
                     ArrangedColumn(QStringLiteral("isDefault"), QStringLiteral("isDefault"), QStringLiteral("Default"),
                                    std::make_shared<INPreferenceMarkFormatter>(QStringLiteral("Default"))) };
    // The list has no order key, so it follows this sort and cannot be rearranged.
    list.sortDescriptors
        = { SortDescriptor(QStringLiteral("name"), true, SortDescriptor::Comparison::CaseInsensitive) };
    list.insert
        = [](ManagedObjectContext &context) -> ManagedObject * { return MOPaymentType::insertPaymentType(context); };
    // The name field takes the defaults: a text field with no formatter.
    list.fields = { { QStringLiteral("name"), QStringLiteral("Name") },
                    { QStringLiteral("isDefault"), QStringLiteral("Default"), INPreferenceField::Kind::Check } };
    addSection(std::move(list));
}

// Null, or an object that is not a payment type, gives an empty title. In English, the default
// type "Cash" shows as "Cash (Default)"; any other type shows just its name.
QString INPreferencePaymentTypesViewController::menuTitle(const ManagedObject *paymentType)
{
    const auto *type = dynamic_cast<const MOPaymentType *>(paymentType);
    if (!type)
        return {};
    const QString name = type->name();
    if (!type->isDefault())
        return name;
    return QStringLiteral("%1 (%2)").arg(name, localizedAppString(QStringLiteral("Default")));
}
