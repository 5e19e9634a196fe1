#include "Workbench/Workbench/WorkbenchWindowFixture.h"

#include "Model/Controllers/INEntryController.h"
#include "Model/Controllers/INEntryLineItemController.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOLineItem.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Workbench/Content/INContentControllerRegistry.h"
#include "Workbench/Documents/INEntryLineItemsViewController.h"
#include "Workbench/Documents/INWorkbenchEntryController.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QDir>
#include <QMainWindow>
#include <QTest>

namespace {

using namespace WorkbenchWindowTest;

class INWorkbenchEntryControllerTest : public WorkbenchWindowFixture
{
protected:
    void SetUp() override { INWorkbenchEntryController::registerController(); }

    // A draft of the type with one priced line.
    static MOEntry *document(ManagedObjectContext &context, const char *typeName, const char *subject, int price)
    {
        MOEntry *entry = INEntryController(context).createDefaultEntryWithTypeName(QString::fromLatin1(typeName));
        entry->setSubject(QString::fromLatin1(subject));
        MOLineItem *line
            = INEntryLineItemController(context).insertDefaultLineItemWithType(MOLineItem::kItem, 0, entry);
        line->setTitle(QString::fromLatin1(subject));
        line->setQuantity1(Decimal(1));
        line->setPrice(Decimal(price));
        return entry;
    }

    static QStringList titles(const INWorkbenchContentController::FilterGroups &groups)
    {
        QStringList all;
        for (const auto &group : groups)
            for (const auto &filter : group)
                all.append(filter.title);
        return all;
    }
};

// Estimate filters show only while an estimate is listed, before the payment and date filters; the
// pane's detail view is the document's lines.
TEST_F(INWorkbenchEntryControllerTest, DocumentsPane_OffersEstimateFiltersOnlyWithAnEstimateListed)
{
    INWorkbench *workbench = openNew();
    ASSERT_NE(workbench, nullptr);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    MOEntry *invoice = document(context, "Invoice", "Shop fitting", 1200);
    document(context, "Invoice", "Window lettering", 340);
    settle();
    workbench->selectContentControllerWithKey(QString::fromLatin1(INWorkbench::kEntryControllerKey));
    settle();
    auto *pane = dynamic_cast<INWorkbenchEntryController *>(workbench->currentContentController());
    ASSERT_NE(pane, nullptr);
    pane->refreshAvailableFilterPredicates();
    EXPECT_EQ(titles(pane->availableFilterPredicates()),
              (QStringList { QStringLiteral("Pending"), QStringLiteral("Overdue"), QStringLiteral("Paid"),
                             QStringLiteral("Today"), QStringLiteral("Yesterday"), QStringLiteral("This month") }));
    document(context, "Estimate", "Signage estimate", 800);
    settle();
    pane->refreshAvailableFilterPredicates();
    ASSERT_EQ(pane->availableFilterPredicates().size(), 3);
    EXPECT_EQ(titles({ pane->availableFilterPredicates().first() }),
              (QStringList { QStringLiteral("Pending"), QStringLiteral("Accepted"), QStringLiteral("Declined") }));

    pane->selectObject(KeyValue::fromObject(invoice));
    settle();
    EXPECT_EQ(pane->linesController()->editor().entry(), invoice);

    const QString folder = qEnvironmentVariable("AMBREL_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QMainWindow *window = workbench->window();
        window->resize(1180, 720);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        settle();
        QDir().mkpath(folder);
        window->grab().save(QDir(folder).filePath(QStringLiteral("DocumentsPane.png")));
    }
}

} // namespace
