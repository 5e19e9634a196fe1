/*
 * Tests TreeController as a Qt item model over categories and their items. Top-level rows come
 * from a fetch or from content given directly, children come from the "items" key path, and both
 * levels follow the sort descriptors. Changes made in the context reach the tree when
 * processPendingChanges runs. ModelChecks confirms that these changes arrive row by row, with no
 * resets, and that QAbstractItemModelTester finds no inconsistency. Further tests cover the
 * depth-first lookup of an object's index path, selection in an attached QTreeView, and the
 * IndexPathAdditions helpers.
 */
#include "ViewsAndControls/Controllers/TreeController.h"

#include "Model/Entities/MOCategory.h"
#include "Model/Entities/MOItem.h"
#include "Model/ModelFixture.h"
#include "ViewsAndControls/Controllers/ModelChecks.h"

#include <QTreeView>

namespace {

class TreeControllerTest : public ModelTest
{
protected:
    MOCategory *category(const QString &title)
    {
        MOCategory *made = insert<MOCategory>();
        // Sets the title by key, which is the same key the title sort and titleAt read.
        made->setValueForKey(title, QStringLiteral("title"));
        return made;
    }
    MOItem *item(const QString &title, MOCategory *in)
    {
        MOItem *made = insert<MOItem>();
        made->setTitle(title);
        made->setCategory(in);
        return made;
    }
    static QString titleAt(const TreeController &tree, const QModelIndex &index)
    {
        // Reads "title" by key from whatever object the index stands for, so it works for
        // categories and items alike.
        return KeyValue::valueForKey(tree.objectForIndex(index), QStringLiteral("title")).toString();
    }
};

} // namespace

TEST_F(TreeControllerTest, Categories_ShowTheirItemsSortedAndFollowNewOnes)
{
    MOCategory *chairs = category(QStringLiteral("Chairs"));
    MOCategory *desks = category(QStringLiteral("Desks"));
    item(QStringLiteral("Stool"), chairs);
    item(QStringLiteral("Armchair"), chairs);
    save();
    TreeController tree;
    // Attached before the fetch is set, so the tester also watches the first fill of the model.
    ModelChecks checks(&tree);
    tree.setChildrenKeyPath(QStringLiteral("items"));
    tree.setSortDescriptors({SortDescriptor(QStringLiteral("title"))});
    ASSERT_TRUE(tree.setFetch(context.get(), QStringLiteral("Category")));

    ASSERT_EQ(tree.rowCount(), 2);
    const QModelIndex chairsIndex = tree.index(0, 0);
    EXPECT_EQ(titleAt(tree, chairsIndex), QStringLiteral("Chairs"));
    ASSERT_EQ(tree.rowCount(chairsIndex), 2);
    EXPECT_EQ(titleAt(tree, tree.index(0, 0, chairsIndex)), QStringLiteral("Armchair"));
    EXPECT_EQ(titleAt(tree, tree.index(1, 0, chairsIndex)), QStringLiteral("Stool"));
    // Counts are cleared here, so the checks below count only the changes that follow.
    checks.clearCounts();

    item(QStringLiteral("Bench"), chairs);
    // "Bench" sorts between "Armchair" and "Stool", so it arrives at row 1 as a single insert.
    context->processPendingChanges();
    ASSERT_EQ(tree.rowCount(chairsIndex), 3);
    EXPECT_EQ(titleAt(tree, tree.index(1, 0, chairsIndex)), QStringLiteral("Bench"));
    EXPECT_EQ(checks.inserts.count(), 1);

    // A new top-level object and a renamed one that moves.
    category(QStringLiteral("Beds"));
    // "Armoires" now sorts first and the new "Beds" comes second, which pushes "Chairs" to row 2,
    // all without a reset.
    desks->setValueForKey(QStringLiteral("Armoires"), QStringLiteral("title"));
    context->processPendingChanges();
    EXPECT_EQ(titleAt(tree, tree.index(0, 0)), QStringLiteral("Armoires"));
    EXPECT_EQ(titleAt(tree, tree.index(1, 0)), QStringLiteral("Beds"));
    EXPECT_EQ(titleAt(tree, tree.index(2, 0)), QStringLiteral("Chairs"));
    EXPECT_EQ(checks.resets.count(), 0);
    EXPECT_TRUE(checks.failures().isEmpty()) << checks.failures().join(u'\n').toStdString();
}

TEST_F(TreeControllerTest, GivenTopLevelObjectDeleted_LeavesTheTreeRowByRow)
{
    MOCategory *chairs = category(QStringLiteral("Chairs"));
    MOCategory *desks = category(QStringLiteral("Desks"));
    item(QStringLiteral("Stool"), chairs);
    context->processPendingChanges();
    TreeController tree;
    ModelChecks checks(&tree);
    tree.setChildrenKeyPath(QStringLiteral("items"));
    // When content is given directly, the top rows are exactly these objects in this order, and no
    // fetch is involved.
    tree.setContent({chairs->toVariant(), desks->toVariant()});
    ASSERT_EQ(tree.rowCount(tree.index(0, 0)), 1);
    checks.clearCounts();

    context->deleteObject(chairs);
    context->processPendingChanges();

    ASSERT_EQ(tree.rowCount(), 1);
    EXPECT_EQ(titleAt(tree, tree.index(0, 0)), QStringLiteral("Desks"));
    EXPECT_EQ(checks.removals.count(), 2); // the category's item as it leaves the category, then the category
    EXPECT_EQ(checks.resets.count() + checks.layouts.count(), 0);
    EXPECT_TRUE(checks.failures().isEmpty()) << checks.failures().join(u'\n').toStdString();
}

TEST_F(TreeControllerTest, IndexPathOfObject_SearchesDepthFirstAndSelectionFollows)
{
    MOCategory *chairs = category(QStringLiteral("Chairs"));
    MOCategory *desks = category(QStringLiteral("Desks"));
    MOItem *stool = item(QStringLiteral("Stool"), chairs);
    MOItem *desk = item(QStringLiteral("Writing desk"), desks);
    TreeController tree;
    tree.setChildrenKeyPath(QStringLiteral("items"));
    tree.setSortDescriptors({SortDescriptor(QStringLiteral("title"))});
    // The content is given with Desks first, but the title sort puts Chairs at row 0. That gives
    // Stool the path {0,0} and the writing desk the path {1,0}.
    tree.setContent({desks->toVariant(), chairs->toVariant()});

    EXPECT_EQ(tree.indexPathOfObject(stool->toVariant()), (IndexPath{0, 0}));
    EXPECT_EQ(tree.indexPathOfObject(desk->toVariant()), (IndexPath{1, 0}));
    // With a start index, the search stays under Chairs, so the desk is not found there.
    EXPECT_EQ(tree.indexPathOfObject(desk->toVariant(), tree.index(0, 0)), std::nullopt);
    EXPECT_EQ(tree.indexPathOfObject(QVariant()), std::nullopt);

    QTreeView view;
    tree.attachView(&view);
    // Selecting the desk also expands its category (row 1) in the attached view.
    ASSERT_TRUE(tree.selectObject(desk->toVariant()));
    EXPECT_EQ(tree.selectionIndexPaths(), QList<IndexPath>{(IndexPath{1, 0})});
    EXPECT_EQ(tree.selectedObjects(), QVariantList{desk->toVariant()});
    EXPECT_TRUE(view.isExpanded(tree.index(1, 0)));
}

TEST(IndexPathAdditions, ParentsAndTopPaths)
{
    using namespace IndexPathAdditions;
    // isParentOf needs a strict prefix: a path is not its own parent, and the empty path is the
    // parent of every top-level path.
    EXPECT_TRUE(isParentOf({2}, {2, 0}));
    EXPECT_FALSE(isParentOf({2}, {2}));
    EXPECT_FALSE(isParentOf({2, 0}, {2}));
    EXPECT_TRUE(isParentOf({}, {3}));
    // Removing the first index from a one-element path leaves the empty path, but the empty path
    // has no first index to remove, so the result is nullopt.
    EXPECT_EQ(byRemovingFirstIndex({3}), IndexPath());
    EXPECT_EQ(byRemovingFirstIndex({}), std::nullopt);
    // Paths are dropped when an ancestor of them is also in the list; duplicates of a top path are
    // both kept.
    EXPECT_EQ(filteredTopIndexPaths({{0}, {0, 1}, {0, 1, 2}, {1}, {1, 0}}), (QList<IndexPath>{{0}, {1}}));
    EXPECT_EQ(filteredTopIndexPaths({{1}, {1}}), (QList<IndexPath>{{1}, {1}}));
}
