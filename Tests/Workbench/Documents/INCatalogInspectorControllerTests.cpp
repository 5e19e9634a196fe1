#include "Workbench/Documents/DocumentsTestSupport.h"

#include "Additions/ContextAdditions.h"
#include "Model/Entities/MOCategory.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOSmartCollection.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "ViewsAndControls/ColorWells/INColorCodedRowDelegate.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "ViewsAndControls/Controls/VQMultipleEntitiesPopUpButton.h"
#include "Workbench/Documents/INCatalogInspectorController.h"

#include <QCheckBox>
#include <QMimeData>
#include <QTableView>

namespace {

class INCatalogInspectorControllerTest : public DocumentsTest
{
protected:
    void SetUp() override
    {
        DocumentsTest::SetUp();
        paper = category("Paper");
        item("P-1", "Paper A4", 12, paper, 2);
        item("P-2", "Paper A3", 9, paper);
        item("T-1", "Toner", 80, nullptr, 5);
        expensive = insert<MOSmartCollection>();
        expensive->setTitle(QStringLiteral("Over 10"));
        expensive->setTargetEntityName(QStringLiteral("Item"));
        ASSERT_TRUE(expensive->setPredicate(Predicate::parse(QStringLiteral("price > 10"))));
        settle();
        inspector = std::make_unique<INCatalogInspectorController>(*context);
        inspector->view()->resize(300, 400);
    }
    void TearDown() override
    {
        inspector.reset();
        INCatalogInspectorController::setUsesCostPrices(false);
        DocumentsTest::TearDown();
    }

    MOCategory *category(const char *title)
    {
        auto *made = insert<MOCategory>();
        made->setTitle(QString::fromLatin1(title));
        return made;
    }
    void item(const char *nr, const char *title, int price, MOCategory *in, int label = 0)
    {
        auto *made = insert<MOItem>();
        made->setNr(QString::fromLatin1(nr));
        made->setTitle(QString::fromLatin1(title));
        made->setPrice(Decimal(price));
        made->setCategory(in);
        made->setLabelColorIndex(label);
    }
    // The numbers of the items the table shows, in order.
    QString shown() const
    {
        QStringList numbers;
        for (const QVariant &object : inspector->itemsArrayController()->arrangedObjects())
            numbers.append(static_cast<MOItem *>(KeyValue::object(object))->nr());
        return numbers.join(u' ');
    }
    void choose(const QVariant &object)
    {
        auto *popUp = inspector->view()->findChild<VQMultipleEntitiesPopUpButton *>();
        ASSERT_TRUE(popUp->selectObject(object));
        emit popUp->selectedObjectChanged();
        drainEvents();
    }

    MOCategory *paper = nullptr;
    MOSmartCollection *expensive = nullptr;
    std::unique_ptr<INCatalogInspectorController> inspector;
};

// The pop-up narrows the items to a category or a smart collection's stored filter; "All Items" (the
// placeholder) shows every item again.
TEST_F(INCatalogInspectorControllerTest, PopUp_FiltersByCategoryOrSmartCollection)
{
    auto *popUp = inspector->view()->findChild<VQMultipleEntitiesPopUpButton *>();
    ASSERT_NE(popUp, nullptr);
    EXPECT_EQ(popUp->itemText(0), QStringLiteral("All Items"));
    EXPECT_EQ(popUp->currentIndex(), 0) << "the pop-up starts on all items, as the list does";
    EXPECT_EQ(shown(), QStringLiteral("P-1 P-2 T-1"));
    choose(KeyValue::fromObject(paper));
    EXPECT_EQ(shown(), QStringLiteral("P-1 P-2"));
    choose(KeyValue::fromObject(expensive));
    EXPECT_EQ(shown(), QStringLiteral("P-1 T-1"));
    choose(QVariant());
    EXPECT_EQ(shown(), QStringLiteral("P-1 P-2 T-1"));
}

// A smart collection whose stored filter cannot be read shows no item rather than the whole catalogue.
TEST_F(INCatalogInspectorControllerTest, SmartCollectionWithADamagedFilter_ShowsNothing)
{
    expensive->setPredicateData(QByteArray("not an archive"));
    settle();
    inspector->selectCategory(KeyValue::fromObject(expensive));
    EXPECT_EQ(shown(), QString());
}

// Rows carry their item's colour label (0 without one) and are dragged as the items' object-ID URLs.
TEST_F(INCatalogInspectorControllerTest, Rows_CarryTheLabelAndDragAsObjectURLs)
{
    QAbstractItemModel *rows = inspector->tableView()->model();
    ASSERT_EQ(rows->rowCount(), 3);
    EXPECT_EQ(rows->index(0, 0).data(INColorCodedRowDelegate::kColorLabelRole).toInt(), 2);
    EXPECT_EQ(rows->index(1, 0).data(INColorCodedRowDelegate::kColorLabelRole).toInt(), 0);
    EXPECT_TRUE(rows->flags(rows->index(2, 1)).testFlag(Qt::ItemIsDragEnabled));
    std::unique_ptr<QMimeData> data(rows->mimeData({ rows->index(2, 0), rows->index(2, 1), rows->index(0, 0) }));
    ASSERT_EQ(data->urls().size(), 2);
    const QList<ManagedObject *> dragged = ContextAdditions::managedObjectsFromPasteboard(*context, *data, {});
    ASSERT_EQ(dragged.size(), 2);
    EXPECT_EQ(static_cast<MOItem *>(dragged.at(0))->nr(), QStringLiteral("T-1"));
}

// Number and price are sized for the rows in view: a long number far down the catalogue does not widen
// its column (sizing to all contents read every item of a large catalogue when the lines first showed)
// until it is scrolled into view; numbers and prices in view read whole.
TEST_F(INCatalogInspectorControllerTest, NumberAndPriceColumns_FitTheRowsInView)
{
    for (int i = 0; i < 300; ++i)
        item(qPrintable(QStringLiteral("A-%1").arg(i, 3, 10, QLatin1Char('0'))), "Pencil", 1, nullptr);
    const QString longNumber = QStringLiteral("ZZ-2026-LONG-ARTICLE-NUMBER");
    item(qPrintable(longNumber), "Eraser", 123456, nullptr);
    settle();
    inspector->selectCategory(QVariant());
    drainEvents();
    QTableView *table = inspector->tableView();
    inspector->view()->show();
    drainEvents();
    const QFontMetrics metrics(table->font());
    ASSERT_GT(table->model()->rowCount(), 300);
    EXPECT_GE(table->columnWidth(0), metrics.horizontalAdvance(QStringLiteral("P-1")));
    EXPECT_LT(table->columnWidth(0), metrics.horizontalAdvance(longNumber)) << "sized for a row not in view";
    table->scrollToBottom();
    drainEvents();
    EXPECT_GE(table->columnWidth(0), metrics.horizontalAdvance(longNumber));
    const QModelIndex price = table->model()->index(table->model()->rowCount() - 1, 2);
    EXPECT_GE(table->columnWidth(2), metrics.horizontalAdvance(price.data().toString()));
}

// The cost-price switch lives in the volatile domain "Ambrel" alone: off without it, and switching it
// on and off again leaves the key there set to false. The check box shows and sets it.
TEST_F(INCatalogInspectorControllerTest, CostPriceSwitch_LivesInTheVolatileDomain)
{
    const QString domain = QString::fromLatin1(INCatalogInspectorController::kVolatileDomainName);
    const QString key = QStringLiteral("INItemUsesCostPricePboardType");
    UserDefaults::standard().setVolatileDomain({}, domain);
    EXPECT_FALSE(INCatalogInspectorController::usesCostPrices());
    auto *box = inspector->view()->findChild<QCheckBox *>(QStringLiteral("costPriceCheckBox"));
    ASSERT_NE(box, nullptr);
    box->click();
    EXPECT_TRUE(INCatalogInspectorController::usesCostPrices());
    box->click();
    EXPECT_FALSE(INCatalogInspectorController::usesCostPrices());
    EXPECT_EQ(UserDefaults::standard().volatileDomainForName(domain), (QVariantMap { { key, false } }));
    EXPECT_FALSE(UserDefaults::standard().hasStoredValue(key));
}

} // namespace
