/*
 * Checks the bundled placeholder catalogue resource against its readable JSON source and against
 * what layouts need. The first test builds the archive from the source and compares it byte for
 * byte with the resource, or rewrites the resource file when the environment variable is set. The
 * other tests load the shared catalogue and check that each layout scope offers placeholders, that
 * each key path has a title, and that given row scopes accept given full paths.
 */
#include "Layout/Placeholders/ILPlaceholderCatalog.h"
#include "Layout/Placeholders/PlaceholderCatalogSource.h"
#include "Platform/Archive/KeyedArchiver.h"
#include "Platform/Foundation/StringTables.h"

#include <QFile>
#include <gtest/gtest.h>

// The resource is made from its readable source: run this test with AMBREL_WRITE_PLACEHOLDER_CATALOG=1
// to write Resources/Ambrel.placeholders anew after changing the source, then rebuild.
TEST(ILPlaceholderCatalogResource, IsTheArchiveOfItsReadableSource)
{
    // An empty object fails with the source path printed.
    const QJsonObject source = PlaceholderCatalogSource::readSource();
    ASSERT_FALSE(source.isEmpty()) << PlaceholderCatalogSource::sourcePath().toStdString();
    ILPlaceholderCatalog::registerArchiveClasses();
    Error error;
    // The archiver leaves its result empty and fills error when the catalogue cannot be archived.
    const QByteArray made = KeyedArchiver::archivedData(*PlaceholderCatalogSource::catalogFromSource(source), &error);
    ASSERT_FALSE(made.isEmpty()) << error.toString().toStdString();

    // In write mode the test writes into the source tree and skips the comparison, so the built
    // resource at kResourcePath matches only after a rebuild.
    if (qEnvironmentVariableIsSet("AMBREL_WRITE_PLACEHOLDER_CATALOG")) {
        QFile out(PlaceholderCatalogSource::resourceSourcePath());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(made);
        return;
    }
    QFile resource(ILPlaceholderCatalog::kResourcePath);
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    EXPECT_EQ(resource.readAll(), made) << "Resources/Ambrel.placeholders is out of date with its source";
}

TEST(ILPlaceholderCatalogResource, EveryScopeOffersPlaceholdersWithTitles)
{
    const auto catalog = ILPlaceholderCatalog::catalog();
    ASSERT_TRUE(catalog);
    const QStringList layoutScopes { QStringLiteral("Entry"),           QStringLiteral("Attachment"),
                                     QStringLiteral("StatementReport"), QStringLiteral("CatalogReport"),
                                     QStringLiteral("PaymentsReport"),  QStringLiteral("EntriesReport"),
                                     QStringLiteral("ClientReport") };
    for (const QString &scope : layoutScopes) {
        const auto info = catalog->scopeInfoForScope(scope);
        ASSERT_TRUE(info) << scope.toStdString();
        EXPECT_FALSE(info->scriptObjectOutlets().isEmpty()) << scope.toStdString();
        // More than one item, since the first menu item is only the title.
        EXPECT_GT(catalog->menuItemsForScopes({ scope }).size(), 1) << scope.toStdString();
    }
    // Every key path of every scope has a title, so no token shows a raw path.
    int count = 0;
    for (const auto &info : catalog->scopeInfos()) {
        catalog->enumeratePlaceholdersInGroups(info->groups(), [&](const auto &placeholder, const auto &binding) {
            ++count;
            const QString path = binding->fullPathForPlaceholder(*placeholder);
            // A look-up result equal to the path itself counts as a missing title.
            EXPECT_NE(StringTables::shared().localizedString(path, QStringLiteral("KeyPathTitles")), path)
                << path.toStdString();
        });
    }
    // Guards against an enumeration that visits nothing and so checks nothing.
    EXPECT_GT(count, 200);
}

TEST(ILPlaceholderCatalogResource, RowScopes_HoldTheObjectsTheirRowsProvide)
{
    const auto catalog = ILPlaceholderCatalog::catalog();
    ASSERT_TRUE(catalog);
    const struct
    {
        const char *scope;
        const char *path;
    } cases[] = {
        { "Entry", "entry.gross" },
        { "Entry", "client.primaryName" },
        { "Entry", "page.currentPage" },
        { "Entry", "filteredOpenBalance" },
        { "Entry.Item", "item.total" },
        { "Entry.Subtotal", "item.sumOfPreviousTotals" },
        { "Entry.Tax", "item.taxRate" },
        { "Entry.Payment", "payment.amount" },
        { "StatementReport.EntryItem", "entry.debit.gross" },
        { "StatementReport.PaymentItem", "item.currentAmount" },
        { "StatementReport.Total", "totals.openBalance" },
        { "PaymentsReport.Total", "payments.@sum.balancer.amount" },
        { "EntriesReport.Tax", "taxGroup.shortName" },
        { "EntriesReport.Total", "entries.@sum.net" },
        { "CatalogReport.Total", "items.@sum.available.price" },
        { "ClientReport", "clients.@count" },
    };
    for (const auto &testCase : cases) {
        // Only the full path counts, however it is split into object and key path.
        auto placeholder = ILPlaceholder::placeholderWithKeyPath(QString::fromLatin1(testCase.path), QString());
        EXPECT_TRUE(catalog->scopesForPlaceholder(*placeholder).contains(QLatin1String(testCase.scope)))
            << testCase.scope << " " << testCase.path;
    }
}
