#include "Workbench/Settings/INPreferenceUnitsViewController.h"

#include "Model/Entities/MOUnit.h"

INPreferenceUnitsViewController::INPreferenceUnitsViewController(INWorkbench *workbench, const QString &nibName,
                                                                 QObject *parent)
    : INPreferenceListViewController(workbench, nibName, parent)
{
    setDescription(QStringLiteral("The units quantities are counted in, in the order menus offer them."));
    INPreferenceListConfiguration list;
    list.title = QStringLiteral("Units");
    list.entityName = QString::fromLatin1(MOUnit::kEntityName);
    list.columns
        = { ArrangedColumn(QStringLiteral("displayString"), QStringLiteral("displayString"), QStringLiteral("Unit")),
            ArrangedColumn(QStringLiteral("plural"), QStringLiteral("plural"), QStringLiteral("Plural")) };
    list.orderKey = QStringLiteral("order");
    list.insert = [](ManagedObjectContext &context) -> ManagedObject * {
        return MOUnit::insertUnitWithDisplayString(QString(), context);
    };
    list.fields
        = { { QStringLiteral("displayString"), QStringLiteral("Unit") },
            { QStringLiteral("plural"), QStringLiteral("Plural") },
            { QStringLiteral("type"),
              QStringLiteral("Kind"),
              INPreferenceField::Kind::Choice,
              { QStringLiteral("Quantity"), QStringLiteral("Time") } },
            { QStringLiteral("minScale"), QStringLiteral("Minimum decimals"), INPreferenceField::Kind::Integer },
            { QStringLiteral("maxScale"), QStringLiteral("Maximum decimals"), INPreferenceField::Kind::Integer } };
    addSection(std::move(list));
}
