/*
 * Configures the units page as a single list section ordered by the "order" key, so rows can be
 * reordered, including by dragging with the private drag type. New units start with an empty
 * display string. The display format field offers number or time tokens according to the unit's
 * type, as tokensString decides.
 */
#include "Workbench/Settings/INPreferenceUnitsViewController.h"

#include "Model/Entities/MOUnit.h"

const QString INPreferenceUnitsViewController::kDragType = QStringLiteral("unit.private");
const QString INPreferenceUnitsViewController::kNumberTokens = QStringLiteral("<t><quantity/><unit/></t>");
const QString INPreferenceUnitsViewController::kTimeTokens = QStringLiteral("<t><hours>time</hours><unit/></t>");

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
    // Rows follow the "order" key rather than a sort descriptor, and the drag type allows
    // reordering by dragging.
    list.orderKey = QStringLiteral("order");
    list.dragType = kDragType;
    list.insert = [](ManagedObjectContext &context) -> ManagedObject * {
        // A new unit starts with an empty display string, which the user then fills in.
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
    INPreferenceField format { QStringLiteral("format"), QStringLiteral("Display format"), INPreferenceField::Kind::Tokens };
    // Asked with the edited object each time; anything other than a unit gives an empty string, so
    // no tokens are offered.
    format.offeredTokens = [](const ManagedObject *object) {
        const auto *unit = dynamic_cast<const MOUnit *>(object);
        return unit ? tokensString(*unit) : QString();
    };
    list.fields.append(format);
    addSection(std::move(list));
}

QString INPreferenceUnitsViewController::tokensString(const MOUnit &unit)
{
    // Type 0 (Quantity, the first Kind choice) gets quantity and unit tokens; any other value,
    // such as 1 (Time), gets hours and unit tokens.
    return unit.type() != 0 ? kTimeTokens : kNumberTokens;
}
