/*
 * Tests the migration of layouts to layout version 5 and the manager that runs layout migrations.
 * Each test builds an old layout in code with the LayoutMigrationTest helpers, runs the shared
 * manager on it, and compares row IDs and placeholder paths written as "objectKeyPath|keyPath".
 * Document, statement, document list, catalog and client report layouts are covered. A last test
 * uses its own manager with recording migrations to check run order and what happens on failure.
 */
#include "LayoutMigrationTestSupport.h"

#include "Layout/Migration/INLayoutMigrationManager.h"
#include "Layout/Placeholders/ILPlaceholderCatalog.h"
#include "Layout/Placeholders/ILPlaceholderCatalogBinding.h"
#include "Migration/Layout/INLayoutMigration_Version5.h"
#include "Platform/Undo/UndoManager.h"

#include <gtest/gtest.h>

using namespace LayoutMigrationTest;

namespace {

class LayoutMigration : public ::testing::Test
{
protected:
    // Registers the version-5 migration with the shared manager before each test, since migrate()
    // runs that manager.
    void SetUp() override { INLayoutMigration_Version5::registerMigration(); }

    // ASSERT_TRUE in this static helper returns only from the helper; the test goes on to its
    // checks, with the failure recorded.
    static void migrate(ILLayout &layout)
    {
        Error error;
        ASSERT_TRUE(INLayoutMigrationManager::sharedManager().runMigrationForLayout(layout, &error))
            << error.toString().toStdString();
    }
};

TEST_F(LayoutMigration, Versions_AreRaisedToFiveAndNeverLowered)
{
    struct Case
    {
        qint64 before;
        qint64 after;
        const char *path; // what a placeholder "object.totalTax" becomes
    };
    // Version 0 is migrated and placeholders move. Version 5 is only stamped. Version 7 is newer
    // than the migration and stays 7, so the version is never lowered.
    const Case cases[] = {
        { 0, 5, "entry|tax" }, // migrated
        { 5, 5, "object|totalTax" }, // already current: only stamped
        { 7, 7, "object|totalTax" }, // written by a newer version: left as it is
    };
    for (const Case &c : cases) {
        auto layout = layoutWithScope(QStringLiteral("Entry"), c.before);
        // The row's scope "Entry.Total" is built directly here rather than through addRow.
        layout->addRow(ILTableRowGraphic::makeWithScope(QStringLiteral("Entry.Total")));
        layout->rows().front()->addGraphic(graphicWith({ placeholder(QStringLiteral("object.totalTax")) }));
        migrate(*layout);
        EXPECT_EQ(layout->layoutVersion(), c.after) << c.before;
        EXPECT_EQ(paths(*layout->rows().front()), QStringList({ QString::fromLatin1(c.path) })) << c.before;
        // Every case must leave undo registration enabled on the layout after the run.
        EXPECT_TRUE(layout->undoManager()->isUndoRegistrationEnabled());
    }
}

TEST_F(LayoutMigration, DocumentLayout_PlaceholdersMoveToTheCurrentKeyPaths)
{
    auto layout = layoutWithScope(QStringLiteral("Entry"));
    auto page = layout->addBlankPage();
    // Worked cases: "me.custom1" becomes the custom field placeholder "@Custom 1|me".
    // "object.negatedTotalPaid" becomes a negated placeholder "!entry|totalPaid".
    // "filteredOpenBalance" has no dot, so its object key path is empty, and it becomes
    // "entry.dueBalance|".
    const QStringList pagePaths { "object.totalDiscount", "object.discount",     "object.client",
                                  "object.negatedTotalPaid", "page.count",      "me.custom1",
                                  "object.resolvedFormattedAddress", "filteredOpenBalance", "object.referenceEntry.nr" };
    QList<std::shared_ptr<ILPlaceholder>> onPage;
    for (const QString &path : pagePaths)
        onPage.append(placeholder(path));
    page->addGraphic(graphicWith(onPage));
    // addRow gives this row the scope "Entry.Payment" and puts its placeholders in one graphic at
    // y 2.
    const auto payment = addRow(*layout, "Payment", { "item.payment.negatedAmount", "item.payment.paymentTypeName" });
    const auto item = addRow(*layout, "Item", { "item.tax", "item.unit", "item.totalPrice", "item.rebate" });
    const auto lead = addRow(*layout, "Lead", { "item.lead" });
    const auto totalPaid = addRow(*layout, "TotalPaid", { "object.negatedTotalPaid" });
    migrate(*layout);

    EXPECT_EQ(paths(*page), QStringList({ "entry|discount", "entry|discountRate", "entry.client|",
                                          "!entry|totalPaid", "page|currentPage", "@Custom 1|me",
                                          "entry.contact|resolvedFormattedAddress", "entry.dueBalance|",
                                          "entry|sourceEntry.nr" }));
    EXPECT_EQ(paths(*payment), QStringList({ "!payment|amount", "payment|paymentType.name" }));
    EXPECT_EQ(paths(*item), QStringList({ "item|itemGroup.name", "item|unit1.displayString", "item|total", "item|discountRate" }));
    EXPECT_EQ(paths(*lead), QStringList({ "entry|resolvedHeader" }));
    // The negated total keeps its sign wherever it stands: in its row as on the page.
    EXPECT_EQ(paths(*totalPaid), QStringList({ "!entry|totalPaid" }));
}

TEST_F(LayoutMigration, DocumentLayout_RowsAreReorderedAndUnknownRowsDropped)
{
    auto layout = layoutWithScope(QStringLiteral("Entry"));
    // The rows start out of order and include "Extra", which the migration removes. The known rows
    // come out in the order Lead, Item, Total, EndNote.
    for (const char *rowID : { "EndNote", "Extra", "Item", "Lead", "Total" })
        addRow(*layout, QString::fromLatin1(rowID));
    migrate(*layout);
    EXPECT_EQ(rowIDs(*layout), QStringList({ "Lead", "Item", "Total", "EndNote" }));
}

TEST_F(LayoutMigration, StatementLayout_ItemRowSplitsIntoPaymentAndDocumentRows)
{
    auto layout = layoutWithScope(QStringLiteral("StatementReport"));
    auto page = layout->addBlankPage();
    // Page placeholders move from the old object paths to client, the client's default address,
    // and page.
    page->addGraphic(graphicWith({ placeholder(QStringLiteral("object.client.company")),
                                   placeholder(QStringLiteral("object.address.city")),
                                   placeholder(QStringLiteral("date")) }));
    // The Title row is dropped by the migration, and Header keeps its place after Lead.
    for (const char *rowID : { "Lead", "Header", "Title", "EndNote" })
        addRow(*layout, QString::fromLatin1(rowID));
    // Each placeholder of the one Item row appears in both new rows, mapped once for payments and
    // once for documents. For example, "item.debit" becomes "payment.outgoing|amount" and
    // "entry|debit.gross".
    addRow(*layout, "Item", { "item.debit", "item.paymentDate", "item.localeObject.currencyCode" });
    addRow(*layout, "Total", { "item.totalAmount", "item.currencyCode" });
    migrate(*layout);

    EXPECT_EQ(rowIDs(*layout), QStringList({ "Lead", "Header", "PaymentItem", "EntryItem", "Total", "EndNote" }));
    EXPECT_EQ(paths(*page), QStringList({ "client|company", "client.defaultAddress|city", "page|date" }));
    EXPECT_EQ(paths(*layout->tableRowForRowID("PaymentItem")),
              QStringList({ "payment.outgoing|amount", "payment|paymentDate", "payment.currency|code" }));
    EXPECT_EQ(paths(*layout->tableRowForRowID("EntryItem")),
              QStringList({ "entry|debit.gross", "entry|entryDate", "entry.currency|code" }));
    EXPECT_EQ(paths(*layout->tableRowForRowID("Total")), QStringList({ "totals|openBalance", "currency|code" }));
}

TEST_F(LayoutMigration, DocumentListLayout_TotalRowsMergeIntoOneBelowEachOther)
{
    auto layout = layoutWithScope(QStringLiteral("EntriesReport"));
    addRow(*layout, "Item", { "item.multipliedTotalPriceIncludingTax", "item.negatedTotalPaid", "item.client" });
    // The rows are 20 and 15 high, and those heights add up in the merged row.
    const auto totalNet = addRow(*layout, "TotalNet", { "item.value" }, 20);
    const auto totalGross = addRow(*layout, "TotalGross", { "item.value" }, 15);
    // Heights of their own, not tied to their graphics.
    totalNet->setBottomInset(-1);
    totalNet->setHeight(20);
    totalGross->setBottomInset(-1);
    totalGross->setHeight(15);
    const double grossGraphicY = totalGross->graphics().front()->y();
    addRow(*layout, "TotalTax", { "item.amount", "item.title" });
    migrate(*layout);

    EXPECT_EQ(rowIDs(*layout), QStringList({ "Item", "Tax", "Total" }));
    const auto total = layout->tableRowForRowID("Total");
    // The merged Total row is the former TotalNet row object. Its height is 20 + 15 = 35, and the
    // gross graphic moves down by the net row's height of 20.
    ASSERT_EQ(total.get(), totalNet.get());
    EXPECT_DOUBLE_EQ(total->height(), 35);
    ASSERT_EQ(total->graphics().size(), 2u);
    EXPECT_DOUBLE_EQ(total->graphics()[1]->y(), grossGraphicY + 20);
    EXPECT_EQ(paths(*total), QStringList({ "entries|@sum.net", "entries|@sum.gross" }));
    EXPECT_EQ(paths(*layout->tableRowForRowID("Item")),
              QStringList({ "entry|gross", "!entry|totalPaid", "entry.client|" }));
    // The former TotalTax row comes out as the Tax row.
    EXPECT_EQ(paths(*layout->tableRowForRowID("Tax")), QStringList({ "item|balancedTax", "taxGroup|name" }));
}

TEST_F(LayoutMigration, CatalogLayout_TotalsSumTheAvailableItems)
{
    auto layout = layoutWithScope(QStringLiteral("CatalogReport"));
    addRow(*layout, "Item", { "item.tax", "item.unit" });
    addRow(*layout, "Total", { "item.totalUnitPrice", "item.currencyCode" });
    addRow(*layout, "Title", { "item.category.title" });
    migrate(*layout);
    // The Title row moves ahead of Item and Total.
    EXPECT_EQ(rowIDs(*layout), QStringList({ "Title", "Item", "Total" }));
    EXPECT_EQ(paths(*layout->tableRowForRowID("Item")), QStringList({ "item.itemGroup|name", "item|unit.displayString" }));
    EXPECT_EQ(paths(*layout->tableRowForRowID("Total")), QStringList({ "items|@sum.available.price", "currency|code" }));
    EXPECT_EQ(paths(*layout->tableRowForRowID("Title")), QStringList({ "item|title" }));
}

TEST_F(LayoutMigration, CatalogueDefaults_ApplyToKnownPathsOnly)
{
    // A path the catalogue offers, with the value type and title it gives.
    const std::shared_ptr<ILPlaceholderCatalog> catalog = ILPlaceholderCatalog::catalog();
    ASSERT_TRUE(catalog);
    QStringList scopes;
    for (const auto &info : catalog->scopeInfos())
        scopes << info->scope();
    std::shared_ptr<ILPlaceholder> known;
    QString knownPath;
    catalog->enumeratePlaceholdersInScopes(scopes, [&](const ILPlaceholderCatalog::PlaceholderPtr &each,
                                                       const ILPlaceholderCatalog::BindingPtr &binding) {
        const QString path = binding ? binding->fullPathForPlaceholder(*each) : each->fullPath();
        // Takes only the first match: a placeholder whose value type is not text and whose path
        // has exactly one dot, so placeholder() splits it into an object key path and a key path.
        if (!known && each->valueType() != ILPlaceholder::TextValue && path.count(QLatin1Char('.')) == 1) {
            known = each;
            knownPath = path;
        }
    });
    ASSERT_TRUE(known);

    // Version 4 is below 5, so the migration runs and applies the catalogue's defaults.
    auto layout = layoutWithScope(QStringLiteral("ClientReport"), 4);
    auto page = layout->addBlankPage();
    auto offered = placeholder(knownPath);
    offered->setTitle(QStringLiteral("Old title"));
    auto unknown = placeholder(QStringLiteral("client.somethingNobodyOffers"));
    unknown->setValueType(ILPlaceholder::DateValue);
    unknown->setTitle(QStringLiteral("Mine"));
    page->addGraphic(graphicWith({ offered, unknown }));
    migrate(*layout);

    QList<std::shared_ptr<ILPlaceholder>> after;
    ILLayoutMigrationEditing::editPlaceholders(*page, [&](std::shared_ptr<ILPlaceholder> &each) {
        after.append(each);
        return false;
    });
    ASSERT_EQ(after.size(), 2);
    // The offered path takes the catalogue's value type. Its title is replaced only when the
    // catalogue's title is not null.
    EXPECT_EQ(after[0]->valueType(), known->valueType());
    // The catalogue's title where it gives one.
    EXPECT_EQ(after[0]->title(), known->title().isNull() ? QStringLiteral("Old title") : known->title());
    EXPECT_EQ(after[1]->valueType(), ILPlaceholder::DateValue); // unknown to the catalogue: kept
    EXPECT_EQ(after[1]->title(), QStringLiteral("Mine"));
}

TEST(INLayoutMigrationManager, MigrationsRunInVersionOrderAndAFailureStopsBeforeTheStamp)
{
    // A manager of its own, so the migrations registered here do not reach the shared one.
    INLayoutMigrationManager manager;
    QStringList ran;
    class Recording : public INLayoutMigration
    {
    public:
        Recording(QStringList &log, QString name, bool succeeds)
            : m_log(log)
            , m_name(std::move(name))
            , m_succeeds(succeeds)
        { }
        bool runMigrationForLayout(ILLayout &, Error *error) override
        {
            m_log << m_name;
            // On failure it returns Error::set's result, the false that marks a failure in these
            // tests, with the message "no".
            return m_succeeds || Error::set(error, QStringLiteral("Test"), 1, QStringLiteral("no"));
        }

    private:
        QStringList &m_log;
        QString m_name;
        bool m_succeeds;
    };
    // Read when the factory is called, so setting it to true later makes the second run fail at
    // version 4.
    bool failFour = false;
    // Factories are added out of order, two of them for version 5. A layout at version 3 runs only
    // the higher versions, 4, 5a and 5b: in version order, and same-version migrations in the
    // order they were added. The layout is then stamped 5.
    manager.addMigrationClass([&] { return std::make_unique<Recording>(ran, QStringLiteral("5a"), true); }, 5);
    manager.addMigrationClass([&] { return std::make_unique<Recording>(ran, QStringLiteral("3"), true); }, 3);
    manager.addMigrationClass([&] { return std::make_unique<Recording>(ran, QStringLiteral("4"), !failFour); }, 4);
    manager.addMigrationClass([&] { return std::make_unique<Recording>(ran, QStringLiteral("5b"), true); }, 5);
    auto layout = layoutWithScope(QStringLiteral("Entry"), 3);
    EXPECT_TRUE(manager.runMigrationForLayout(*layout));
    EXPECT_EQ(ran, QStringList({ "4", "5a", "5b" }));
    EXPECT_EQ(layout->layoutVersion(), 5);

    ran.clear();
    // Starting from version 0, migration 3 runs, then 4 fails. Neither version-5 migration runs,
    // the version stays 0 rather than 3, and the failing migration's error is passed out.
    failFour = true;
    auto older = layoutWithScope(QStringLiteral("Entry"), 0);
    Error error;
    EXPECT_FALSE(manager.runMigrationForLayout(*older, &error));
    EXPECT_EQ(ran, QStringList({ "3", "4" }));
    EXPECT_EQ(older->layoutVersion(), 0);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("no"));
}

} // namespace
