/*
 * Accessors for a catalogue category and its items, with rules for deletion, lookup by title and
 * the database's default category. The default is recorded by DefaultObject under one key. When
 * none is recorded, defaultCategory and isDefault appoint the last fetched category. computedKeys
 * gives a shared table of the derived keys.
 */
#include "Model/Entities/MOCategory.h"

#include "Additions/ContextAdditions.h"
#include "Model/Derived/INComputedKeyTable.h"
#include "Model/Entities/MOItem.h"
#include "Model/Support/DefaultObject.h"
#include "Model/Support/DeletionRefusal.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

QString MOCategory::title() const
{
    return stringValue(QStringLiteral("title"));
}

void MOCategory::setTitle(const QString &value)
{
    setStringValue(value, QStringLiteral("title"));
}

int MOCategory::sidebarOrder() const
{
    return intValue(QStringLiteral("sidebarOrder"));
}

void MOCategory::setSidebarOrder(int value)
{
    setIntValue(value, QStringLiteral("sidebarOrder"));
}

QList<MOItem *> MOCategory::items() const
{
    return relatedObjects<MOItem>(QStringLiteral("items"));
}

void MOCategory::addToItems(MOItem *object)
{
    addObject(QStringLiteral("items"), object);
}

void MOCategory::removeFromItems(MOItem *object)
{
    removeObject(QStringLiteral("items"), object);
}

// --- Rules --------------------------------------------------------------------------------------------

namespace {
// The one key under which DefaultObject records the default; makeDefault and defaultCategory must
// use the same key, or each would miss what the other writes.
const QString kDefaultCategory = QStringLiteral("INDefaultCategory");
} // namespace

bool MOCategory::canDelete(Error *error) const
{
    // A category with any item is refused here; only an empty category goes on to MOBase's own
    // checks.
    if (!items().isEmpty())
        return DeletionRefusal::refuse(error, "Can not delete a category with items");
    return MOBase::canDelete(error);
}

bool MOCategory::isDefault() const
{
    ManagedObjectContext *context = managedObjectContext();
    // Without a context there is nothing to compare with, so the answer is false. Because
    // defaultCategory may appoint a default, asking an empty-default database makes the last
    // fetched category the default.
    return context && defaultCategory(*context) == this;
}

void MOCategory::makeDefault()
{
    DefaultObject::make(*this, kDefaultCategory);
}

MOCategory *MOCategory::categoryForTitle(const QString &title, ManagedObjectContext &context, bool createIfAbsent)
{
    // With several categories of this title, the last fetched one is returned.
    if (auto *found = ContextAdditions::lastObjectWithValue<MOCategory>(context, QStringLiteral("title"), title))
        return found;
    if (!createIfAbsent)
        return nullptr;
    // The new category is inserted with only its title set and stays unsaved until the context
    // saves.
    auto *category = context.insertNewObject<MOCategory>(QString::fromLatin1(kEntityName));
    category->setTitle(title);
    return category;
}

MOCategory *MOCategory::defaultCategory(ManagedObjectContext &context)
{
    // A recorded default is returned at once; only without one are all categories fetched.
    if (auto *category = DefaultObject::get<MOCategory>(context, kDefaultCategory))
        return category;
    const QList<MOCategory *> all
        = ContextAdditions::fetchObjectsForEntityName<MOCategory>(context, QString::fromLatin1(kEntityName));
    if (all.isEmpty())
        return nullptr;
    // Recording it through makeDefault means later calls find it through DefaultObject::get, with
    // no fetch of every category.
    all.last()->makeDefault();
    return all.last();
}

const INComputedKeyTable *MOCategory::computedKeys() const
{
    static const INComputedKeyTable table = [] {
        INComputedKeyTable keys;
        // Both keys are declared with no inputs, so no change of another key marks them as
        // changed.
        keys.add(QStringLiteral("isCategory"), &MOCategory::isCategory)
            .add(QStringLiteral("isDefault"), &MOCategory::isDefault);
        return keys;
    }();
    return &table;
}
