#include "Workbench/Sending/LayoutValueSnapshot.h"

#include "Layout/DataSources/ILDataSourceRow.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOLineItem.h"
#include "Platform/KeyValue/KeyValueCoding.h"

#include "Workbench/Sending/SendingTestSupport.h"

namespace {

class LayoutValueSnapshotTest : public SendingTest
{
protected:
    // The invoice as a document's data source holds it: "entry" and "client", one row per line.
    void fillSource()
    {
        source.addValue(invoice->toVariant(), QStringLiteral("entry"));
        source.addValue(client->toVariant(), QStringLiteral("client"));
        source.addValue(QStringLiteral("2024-05-02"), QStringLiteral("date"));
        for (MOLineItem *line : invoice->lineItems())
            source.addItemRowWithID(QStringLiteral("Item"), { { QStringLiteral("lineItem"), line->toVariant() } });
    }
    static QVariant read(const QVariant &root, const QString &keyPath) { return KeyValue::valueForKeyPath(root, keyPath); }

    ILDataSource source;
};

} // namespace

// The wanted keys are copied, through to-one and to-many relationships and rows; the copy stays as it was
// when the objects change afterwards, and reads nothing else.
TEST_F(LayoutValueSnapshotTest, WantedKeys_AreCopiedDetachedFromTheObjects)
{
    fillSource();
    const auto snapshot = LayoutValueSnapshot::take(
        source, { "entry.nr", "entry.client.company", "entry.lineItems.title", "lineItem.title", "client.company" });
    ASSERT_NE(snapshot, nullptr);
    const QVariantMap values = snapshot->dataSource().values();
    const QString company = client->company();
    const QString firstTitle = invoice->lineItems().first()->title();

    invoice->lineItems().first()->setTitle(QStringLiteral("Changed later"));
    client->setCompany(QStringLiteral("Renamed later"));

    EXPECT_EQ(read(values, QStringLiteral("entry.client.company")).toString(), company);
    EXPECT_EQ(read(values, QStringLiteral("client.company")).toString(), company);
    EXPECT_EQ(read(values, QStringLiteral("date")).toString(), QStringLiteral("2024-05-02"));
    const QVariantList titles = read(values, QStringLiteral("entry.lineItems.title")).toList();
    ASSERT_EQ(titles.size(), invoice->lineItems().size());
    EXPECT_EQ(titles.first().toString(), firstTitle);
    ASSERT_EQ(snapshot->dataSource().rows().size(), invoice->lineItems().size());
    EXPECT_EQ(read(snapshot->dataSource().rows().first()->objects(), QStringLiteral("lineItem.title")).toString(), firstTitle);
    EXPECT_NE(dynamic_cast<ManagedObject *>(KeyValue::object(values.value(QStringLiteral("entry")))), invoice);
    EXPECT_TRUE(snapshot->missedKeyPaths().isEmpty());
}

// A key not copied answers nothing and is noted, by the path it has from the rendering's names; a key the
// object does not know stays unknown, as the live object reports it.
TEST_F(LayoutValueSnapshotTest, KeysNotCopied_AreNotedAsMissed_UnknownKeysStayUnknown)
{
    fillSource();
    const auto snapshot = LayoutValueSnapshot::take(source, { "entry.nr", "entry.noSuchKey" });
    ASSERT_NE(snapshot, nullptr);
    const QVariantMap values = snapshot->dataSource().values();

    EXPECT_FALSE(read(values, QStringLiteral("entry.subject")).isValid());
    EXPECT_FALSE(read(values, QStringLiteral("entry.client.company")).isValid());
    EXPECT_FALSE(read(snapshot->dataSource().rows().first()->objects(), QStringLiteral("lineItem.price")).isValid());
    EXPECT_EQ(snapshot->missedKeyPaths(),
              (LayoutValueSnapshot::WantedKeyPaths { "entry.subject", "entry.client", "lineItem.price" }));

    KeyValue::UndefinedKeyRecorder undefined;
    read(values, QStringLiteral("entry.noSuchKey"));
    EXPECT_EQ(undefined.undefinedKey(), QStringLiteral("noSuchKey"));
}
