/*
 * Checks that one pop-up button lists several sources in a single menu and keeps the chosen object
 * through changes. The fixture stores categories with items and smart collections through
 * ModelTest's insert. It feeds the categories to a TreeController whose rows have their items as
 * children, sorted by title. It reads the button back as "title/level" strings, so each test can
 * compare the whole menu with one list. The tests cover a placeholder entry, a tree, a collection
 * and an empty array, and they track the current index and selectedObject as sources gain, reorder
 * or lose objects.
 */
#include "ViewsAndControls/Controls/VQMultipleEntitiesPopUpButton.h"

#include "Model/Entities/MOCategory.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOSmartCollection.h"
#include "Model/ModelFixture.h"
#include "Platform/KeyValue/ValueComparison.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "ViewsAndControls/Controllers/TreeController.h"

namespace {

// Shares the model context of ModelTest with a tree controller and the button under test; each
// test fills the store, calls showCategories, and only then hands categories to the button.
class MultipleEntitiesPopUpTest : public ModelTest
{
protected:
    // A stored category holding items of the given titles.
    MOCategory *categoryHolding(const QString &title, const QStringList &itemTitles = {})
    {
        // The title goes in through key-value coding under "title", the same key that the sort and
        // the button's title path use.
        MOCategory *made = insert<MOCategory>();
        made->setValueForKey(title, QStringLiteral("title"));
        // Each title becomes a new stored item in this category; with the default empty list the
        // category is added without children.
        for (const QString &itemTitle : itemTitles) {
            MOItem *item = insert<MOItem>();
            item->setTitle(itemTitle);
            item->setCategory(made);
        }
        return made;
    }
    // A smart collection over the Item entity; the button lists it by its title.
    MOSmartCollection *collection(const QString &title)
    {
        MOSmartCollection *made = insert<MOSmartCollection>();
        made->setTitle(title);
        made->setTargetEntityName(QStringLiteral("Item"));
        return made;
    }
    // With "items" as children key path, each category's items become its child rows, and the
    // title sort applies at every level. The first test relies on this: Stool and Armchair are
    // inserted in that order but listed as Armchair, Stool.
    void showCategories()
    {
        categories.setChildrenKeyPath(QStringLiteral("items"));
        categories.setSortDescriptors({SortDescriptor(QStringLiteral("title"))});
        ASSERT_TRUE(categories.setFetch(context.get(), QStringLiteral("Category")));
    }

    // The menu as "title/level" entries, "-" for a separator.
    QStringList menu() const
    {
        // Separator rows are told apart by the "separator" value in AccessibleDescriptionRole,
        // which QComboBox::insertSeparator puts there. Every other row becomes text plus its
        // kIndentationRole level, e.g. a child item gives "Armchair/1".
        QStringList entries;
        for (int row = 0; row < button.count(); ++row) {
            if (button.itemData(row, Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator"))
                entries.append(QStringLiteral("-"));
            else
                entries.append(QStringLiteral("%1/%2").arg(button.itemText(row)).arg(
                    button.itemData(row, VQMultipleEntitiesPopUpButton::kIndentationRole).toInt()));
        }
        return entries;
    }

    TreeController categories;
    VQMultipleEntitiesPopUpButton button;
};

} // namespace

// Traced: the placeholder is row 0, a separator follows, then the category at level 0 with its two
// items at level 1 in title order, another separator, and the collection. The placeholder starts
// chosen and stands for no object.
TEST_F(MultipleEntitiesPopUpTest, PlaceholderTreeAndCollections_GiveOneMenuWithChildrenIndentedAndSeparators)
{
    categoryHolding(QStringLiteral("Chairs"), {QStringLiteral("Stool"), QStringLiteral("Armchair")});
    collection(QStringLiteral("Cheap items"));
    // The objects are saved before showCategories fetches them.
    save();
    showCategories();

    button.setPlaceHolder(QStringLiteral("All Items"));
    button.addTreeController(&categories, QIcon(), QStringLiteral("title"));
    button.addCollection(QStringLiteral("SmartCollection"), context.get(), QIcon(), QStringLiteral("title"));

    EXPECT_EQ(menu(), (QStringList{QStringLiteral("All Items/0"), QStringLiteral("-"), QStringLiteral("Chairs/0"),
                                   QStringLiteral("Armchair/1"), QStringLiteral("Stool/1"), QStringLiteral("-"),
                                   QStringLiteral("Cheap items/0")}));
    EXPECT_EQ(button.currentIndex(), 0);
    EXPECT_FALSE(button.selectedObject().isValid());
}

// A source without objects adds neither rows nor a separator, so the placeholder stays alone.
// Without a placeholder, the first source that has objects gets no separator above it.
TEST_F(MultipleEntitiesPopUpTest, EmptySources_AddNoSeparatorAndLeaveThePlaceholderAlone)
{
    collection(QStringLiteral("Cheap items"));
    save();
    // An array controller with empty content stands for a source that holds nothing.
    ArrayController empty;
    empty.setContent({});

    button.setPlaceHolder(QStringLiteral("All Items"));
    button.addArrayController(&empty, QIcon(), QStringLiteral("title"));
    EXPECT_EQ(menu(), QStringList{QStringLiteral("All Items/0")});

    VQMultipleEntitiesPopUpButton noPlaceholder;
    noPlaceholder.addArrayController(&empty, QIcon(), QStringLiteral("title"));
    noPlaceholder.addCollection(QStringLiteral("SmartCollection"), context.get(), QIcon(), QStringLiteral("title"));
    ASSERT_EQ(noPlaceholder.count(), 1); // no separator before the first source that holds objects
    EXPECT_EQ(noPlaceholder.itemText(0), QStringLiteral("Cheap items"));
}

// Selects one collection, then changes the other source, resorts its own source and finally
// deletes the object. After each change the test checks which entry is current and which object is
// reported.
TEST_F(MultipleEntitiesPopUpTest, ChosenObject_StaysChosenWhileSourcesChangeAndGoesToThePlaceholderWhenDeleted)
{
    categoryHolding(QStringLiteral("Chairs"));
    collection(QStringLiteral("Cheap items"));
    MOSmartCollection *recent = collection(QStringLiteral("Recent items"));
    save();
    showCategories();
    button.setPlaceHolder(QStringLiteral("All Items"));
    button.addTreeController(&categories, QIcon(), QStringLiteral("title"));
    ArrayController *collections
        = button.addCollection(QStringLiteral("SmartCollection"), context.get(), QIcon(), QStringLiteral("title"));
    // The object is chosen before the signal is connected, so chosenSignals counts only what the
    // later rebuilds emit.
    ASSERT_TRUE(button.selectObject(recent->toVariant()));
    int chosenSignals = 0;
    QObject::connect(&button, &VQMultipleEntitiesPopUpButton::selectedObjectChanged, [&] { ++chosenSignals; });

    // Another source gains objects: the menu is built again above the chosen entry.
    categoryHolding(QStringLiteral("Armoires"), {QStringLiteral("Wardrobe")});
    // Pending changes are processed so the new category reaches the tree controller and the button
    // rebuilds its menu; the chosen row's index shifts down, but its text must still match.
    context->processPendingChanges();
    EXPECT_EQ(button.itemText(button.currentIndex()), QStringLiteral("Recent items"));
    EXPECT_TRUE(ValueComparison::isEqual(button.selectedObject(), recent->toVariant()));

    // Its own source rearranges around it.
    collection(QStringLiteral("Aardvark items"));
    context->processPendingChanges();
    // Sorting by title puts "Aardvark items" first, which moves the chosen collection's row inside
    // its own source.
    collections->setSortDescriptors({SortDescriptor(QStringLiteral("title"))});
    EXPECT_TRUE(ValueComparison::isEqual(button.selectedObject(), recent->toVariant()));
    // None of the rebuilds above may emit selectedObjectChanged.
    EXPECT_EQ(chosenSignals, 0); // rebuilding is not a choice of the user

    // Once the chosen object is gone, the placeholder is chosen.
    context->deleteObject(recent);
    context->processPendingChanges();
    EXPECT_EQ(button.currentIndex(), 0);
    EXPECT_FALSE(button.selectedObject().isValid());
}
