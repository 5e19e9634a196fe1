/*
 * Tests how MOCategory picks its default category, finds categories by title, and refuses deletion
 * while items use a category. The default is chosen lazily. defaultCategory returns null while no
 * category exists; once categories exist, asking it marks the last one made as the default.
 * makeDefault then moves the flag, and observers of both the old and the new default hear it.
 * ChangeRecorder captures those key-value notifications.
 */
#include "Model/ChangeRecorder.h"
#include "Model/ModelFixture.h"

#include "Model/Entities/MOCategory.h"
#include "Model/Entities/MOItem.h"

namespace {

using MOCategoryTest = ModelTest;

TEST_F(MOCategoryTest, Default_IsTheLastCategoryUntilOneIsMade)
{
    EXPECT_EQ(MOCategory::defaultCategory(*context), nullptr);
    MOCategory *first = MOCategory::categoryForTitle(QStringLiteral("Books"), *context, true);
    MOCategory *last = MOCategory::categoryForTitle(QStringLiteral("Music"), *context, true);
    save();
    EXPECT_FALSE(first->isDefault()) << "asking makes the last one the default";
    EXPECT_EQ(MOCategory::defaultCategory(*context), last);
    EXPECT_TRUE(last->isDefault());

    ChangeRecorder recorder;
    recorder.watch(first, QStringLiteral("isDefault"));
    recorder.watch(last, QStringLiteral("isDefault"));
    first->makeDefault();
    // Observers hear the old default lose the flag before the new one gains it.
    EXPECT_EQ(recorder.objects, QList<KeyValueObservable *>({ last, first })) << "the previous and the new default";
    EXPECT_TRUE(first->valueForKey(QStringLiteral("isDefault")).toBool());
    EXPECT_FALSE(last->isDefault());
    first->makeDefault();
    // The two notifications come from the first move; calling makeDefault on the current default
    // sends none.
    EXPECT_EQ(recorder.count(), 2) << "the default again changes nothing";
}

TEST_F(MOCategoryTest, CategoryForTitle_MatchesExactlyAndCreatesOnRequest)
{
    MOCategory *books = MOCategory::categoryForTitle(QStringLiteral("Books"), *context, true);
    EXPECT_EQ(books->title(), QStringLiteral("Books"));
    // Asking again with create on returns the existing category instead of adding a second
    // 'Books'.
    EXPECT_EQ(MOCategory::categoryForTitle(QStringLiteral("Books"), *context, true), books);
    // Titles match exactly, with no wildcard and case-sensitively, so with create off both lookups
    // return null.
    EXPECT_EQ(MOCategory::categoryForTitle(QStringLiteral("B*"), *context, false), nullptr);
    EXPECT_EQ(MOCategory::categoryForTitle(QStringLiteral("books"), *context, false), nullptr);
    EXPECT_TRUE(books->isCategory());
    EXPECT_TRUE(books->valueForKey(QStringLiteral("isCategory")).toBool());
}

TEST_F(MOCategoryTest, CategoryWithItems_CannotBeDeleted)
{
    MOCategory *books = MOCategory::categoryForTitle(QStringLiteral("Books"), *context, true);
    // Deletion is allowed while no item uses the category, and a null error pointer is accepted.
    EXPECT_TRUE(books->canDelete(nullptr));
    insert<MOItem>()->setCategory(books);
    Error error;
    // One item using the category is enough to refuse deletion and fill the error.
    EXPECT_FALSE(books->canDelete(&error));
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Can not delete a category with items"));
}

} // namespace
