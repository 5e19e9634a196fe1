/*
 * Reads and writes a project's attributes and its client and entries relationships through the
 * keyed accessors of the base class, and adds one derived property, the payment status. The status
 * is computed on each read from the entries' own payment statuses. The derived-property table
 * records which entry key paths it depends on, so observers are told when it may have changed. The
 * declaration chains to the base class first, so the inherited derived properties stay declared
 * next to the project's own.
 */
#include "Model/Entities/MOProject.h"

#include "Model/Balances/BalanceFigures.h"
#include "Model/Balances/PaymentStatus.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOEntry.h"

QString MOProject::nr() const
{
    return stringValue(QStringLiteral("nr"));
}

void MOProject::setNr(const QString &value)
{
    setStringValue(value, QStringLiteral("nr"));
}

std::optional<int> MOProject::counterValue() const
{
    return optionalIntValue(QStringLiteral("counterValue"));
}

void MOProject::setCounterValue(const std::optional<int> &value)
{
    setIntValue(value, QStringLiteral("counterValue"));
}

QString MOProject::name() const
{
    return stringValue(QStringLiteral("name"));
}

void MOProject::setName(const QString &value)
{
    setStringValue(value, QStringLiteral("name"));
}

QString MOProject::website() const
{
    return stringValue(QStringLiteral("website"));
}

void MOProject::setWebsite(const QString &value)
{
    setStringValue(value, QStringLiteral("website"));
}

QString MOProject::comments() const
{
    return stringValue(QStringLiteral("comments"));
}

void MOProject::setComments(const QString &value)
{
    setStringValue(value, QStringLiteral("comments"));
}

bool MOProject::isActive() const
{
    return boolValue(QStringLiteral("isActive"));
}

void MOProject::setIsActive(bool value)
{
    setBoolValue(value, QStringLiteral("isActive"));
}

QString MOProject::relatedFolder() const
{
    return stringValue(QStringLiteral("relatedFolder"));
}

void MOProject::setRelatedFolder(const QString &value)
{
    setStringValue(value, QStringLiteral("relatedFolder"));
}

MOClient *MOProject::client() const
{
    return relatedObject<MOClient>(QStringLiteral("client"));
}

void MOProject::setClient(MOClient *object)
{
    setRelatedObject(object, QStringLiteral("client"));
}

// A to-many relationship; this list is what paymentStatus() reduces, so adding or removing entries
// changes the derived status.
QList<MOEntry *> MOProject::entries() const
{
    return relatedObjects<MOEntry>(QStringLiteral("entries"));
}

void MOProject::addToEntries(MOEntry *object)
{
    addObject(QStringLiteral("entries"), object);
}

void MOProject::removeFromEntries(MOEntry *object)
{
    removeObject(QStringLiteral("entries"), object);
}

// The one place where the derived properties of projects are declared; the payment status gets its
// compute function with the project rules and reads as null until then.
void MOProject::declareDerivedProperties(INDerivedPropertyTable &table)
{
    // Must run first so the properties declared by MOAttributedEntity stay in the same table as
    // the project's payment status.
    MOAttributedEntity::declareDerivedProperties(table);
    // A document's status also moves with its due date and type, so its own status is an input too.
    table.add(QStringLiteral("paymentStatus"),
              { QStringLiteral("entries.sentDate"), QStringLiteral("entries.openBalance"),
                QStringLiteral("entries.paymentStatus") },
              INDerivedPropertyTable::Caching::Uncached,
              [](const MOBase &project) { return QVariant(static_cast<const MOProject &>(project).paymentStatus()); });
}

const INDerivedEntityDescription &MOProject::derivedEntityDescription() const
{
    // Returns the one description shared by all MOProject objects, looked up by class name.
    return INDerivedEntityDescription::entityDescriptionForClass<MOProject>(QStringLiteral("MOProject"));
}

QString MOProject::paymentStatus() const
{
    // BalanceFigures collects one status per entry and PaymentStatus reduces them to a single
    // summary. Nothing is stored, which matches the Uncached declaration above: every read
    // recomputes from the current entries.
    return PaymentStatus::summary(BalanceFigures::paymentStatuses(entries()));
}
