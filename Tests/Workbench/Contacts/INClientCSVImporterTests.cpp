#include "Workbench/Contacts/ContactsTestSupport.h"

#include "Interchange/CSV/CSVImportMapping.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Undo/UndoManager.h"
#include "TestData.h"
#include "Workbench/Contacts/INClientCSVImporter.h"
#include "Workbench/Contacts/INImportClientFromCSVAction.h"
#include "Workbench/Import/CSVImportTestSupport.h"
#include "Workbench/Import/VQCSVImportWindowController.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QUrl>

using namespace WorkbenchWindowTest;

namespace {

class INClientCSVImporterTest : public ContactsTest
{
protected:
    void SetUp() override
    {
        ContactsTest::SetUp();
        workbench = openNew();
        ASSERT_NE(workbench, nullptr);
        context = workbench->managedObjectContext();
        CSVImportTest::addCustomFields(*context, QStringLiteral("Client"), { QStringLiteral("Region"), QStringLiteral("@system") });
        ASSERT_TRUE(save(workbench));
        context->undoManager()->removeAllActions();
        clientsBefore = clients().size();
    }

    static QString fixture(const char *name)
    {
        return testDataPath(QStringLiteral("Workbench/Contacts/data/") + QString::fromLatin1(name));
    }

    QList<MOClient *> clients() const
    {
        QList<MOClient *> found;
        for (ManagedObject *object : context->executeFetchRequest(FetchRequest(QStringLiteral("Client"))))
            found.append(static_cast<MOClient *>(object));
        return found;
    }

    MOClient *clientWithCompany(const QString &company) const
    {
        for (MOClient *client : clients())
            if (client->company() == company)
                return client;
        return nullptr;
    }

    // The records of the file as the import window reads them, with the column titles skipped.
    std::optional<QList<QVariantMap>> records(const char *file, bool skipFirstRow = true)
    {
        window = INImportClientFromCSVAction::makeImportWindow(*context, fixture(file));
        window->mapping().setSkipFirstRow(skipFirstRow);
        return window->takeRecords(m_alerts, nullptr);
    }

    INWorkbench *workbench = nullptr;
    ManagedObjectContext *context = nullptr;
    qsizetype clientsBefore = 0;
    std::unique_ptr<VQCSVImportWindowController> window;
};

// A file with column titles: each record a client with a contact made for its names, an address for its
// street and city, the custom field filled, the number kept or drawn; all one undo step.
TEST_F(INClientCSVImporterTest, FileWithHeader_MakesClientsWithContactsAsOneUndoStep)
{
    const std::optional<QList<QVariantMap>> rows = records("clients-header.csv");
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2);
    const CSVImportMapping &mapping = window->mapping();
    QStringList offered;
    for (const CSVImportField &field : mapping.fieldInfos())
        offered.append(field.info.keyPath);
    EXPECT_TRUE(offered.contains(QStringLiteral("@Region")));
    EXPECT_FALSE(offered.contains(QStringLiteral("@@system"))) << "system fields are not offered";
    EXPECT_TRUE(mapping.isMappingFulfilled());

    const QList<MOClient *> made = INClientCSVImporter::importRecords(*context, *rows);
    ASSERT_EQ(made.size(), 2);
    MOClient *acme = made.at(0);
    EXPECT_EQ(acme->company(), QStringLiteral("Acme GmbH"));
    EXPECT_EQ(acme->nr(), QStringLiteral("K-100"));
    ASSERT_NE(acme->defaultContact(), nullptr);
    EXPECT_EQ(acme->defaultContact()->firstName(), QStringLiteral("Zoe"));
    EXPECT_EQ(acme->defaultContact()->email(), QStringLiteral("zoe@acme.test"));
    ASSERT_NE(acme->defaultAddress(), nullptr);
    EXPECT_EQ(acme->defaultAddress()->streetNr(), QStringLiteral("Main St 1"));
    EXPECT_EQ(acme->valueForAttributeName(QStringLiteral("Region")).toString(), QStringLiteral("North"));
    EXPECT_TRUE(acme->isClient());
    EXPECT_FALSE(acme->isSupplier());
    MOClient *carla = made.at(1);
    EXPECT_FALSE(carla->nr().isEmpty()) << "an empty number is drawn";
    EXPECT_NE(carla->nr(), acme->nr());
    EXPECT_TRUE(carla->isSupplier());
    EXPECT_EQ(carla->defaultAddress()->city(), QString::fromUtf8("Köln"));
    EXPECT_EQ(carla->valueForAttributeName(QStringLiteral("Region")).toString(), QStringLiteral("South"));

    context->undoManager()->undo();
    settle();
    EXPECT_EQ(clients().size(), clientsBefore) << "one undo takes the whole import back";
}

// "Import from CSV..." of the clients pane, as the user goes it: the panel for a CSV or text file, the
// mapping sheet, the clients made and the last shown selected, the sheet's window let go afterwards. A
// cancelled panel shows no sheet and makes nothing.
TEST_F(INClientCSVImporterTest, ImportCommand_GoesThroughPanelAndSheetToTheLastClient)
{
    INWorkbenchClientController *pane = showPane(workbench);
    ASSERT_NE(pane, nullptr);
    std::shared_ptr<INImportClientFromCSVAction> import;
    for (const QList<INWorkbenchActionPtr> &group : pane->addActionGroups())
        for (const INWorkbenchActionPtr &action : group)
            if (auto found = std::dynamic_pointer_cast<INImportClientFromCSVAction>(action))
                import = found;
    ASSERT_TRUE(import);

    const qsizetype sheetsBefore = m_sheets.sheets.size();
    workbench->performAction(import);
    settle();
    EXPECT_EQ(m_sheets.sheets.size(), sheetsBefore) << "cancelled panel";
    EXPECT_EQ(clients().size(), clientsBefore);

    CSVImportTest::importThroughSheet(m_fileDialogs, m_sheets, fixture("clients-header.csv"),
                                      [&] { workbench->performAction(import); },
                                      [&] { return import->importWindowController(); });
    ASSERT_EQ(m_fileDialogs.openOptions.size(), 2);
    EXPECT_EQ(m_fileDialogs.openOptions.last().title, QStringLiteral("Import Clients from CSV"));
    EXPECT_EQ(m_fileDialogs.openOptions.last().allowedTypes, (QStringList { "csv", "txt" }));
    EXPECT_TRUE(m_alerts.alerts.isEmpty()) << WorkbenchTest::alertTexts(m_alerts).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(clients().size(), clientsBefore + 2);
    MOClient *carla = nullptr;
    for (MOClient *client : clients())
        if (client->defaultContact() && client->defaultContact()->lastName() == QStringLiteral("Diaz"))
            carla = client;
    ASSERT_NE(carla, nullptr);
    EXPECT_EQ(pane->selectedObjects(), QVariantList { KeyValue::fromObject(carla) }) << "the last client shown";
    EXPECT_EQ(import->importWindowController(), nullptr) << "the window goes with its sheet";
}

// Without column titles the user assigns the columns; with the first row not skipped it is a record.
TEST_F(INClientCSVImporterTest, FileWithoutHeader_ImportsEveryRowOnceColumnsAreAssigned)
{
    window = INImportClientFromCSVAction::makeImportWindow(*context, fixture("clients-no-header.csv"));
    CSVImportMapping &mapping = window->mapping();
    EXPECT_FALSE(mapping.isMappingFulfilled());
    mapping.assignColumn(0, QStringLiteral("Company"));
    mapping.assignColumn(2, QStringLiteral("Last Name"));
    EXPECT_TRUE(mapping.isMappingFulfilled());
    const std::optional<QList<QVariantMap>> rows = window->takeRecords(m_alerts, nullptr);
    ASSERT_TRUE(rows);
    const QList<MOClient *> made = INClientCSVImporter::importRecords(*context, *rows);
    ASSERT_EQ(made.size(), 2);
    EXPECT_EQ(made.at(1)->company(), QStringLiteral("Bolt AG"));
    EXPECT_EQ(made.at(1)->defaultContact()->lastName(), QStringLiteral("Berg"));
    EXPECT_EQ(made.at(1)->defaultContact()->firstName(), QString()) << "column 2 was not assigned";
}

// A byte-order mark, semicolons and a line end inside quotes read as the spreadsheet meant them.
TEST_F(INClientCSVImporterTest, ByteOrderMarkSemicolonsAndQuotedLineEnds_ReadAsMeant)
{
    const std::optional<QList<QVariantMap>> rows = records("clients-bom-semicolon.csv");
    ASSERT_TRUE(rows);
    const QList<MOClient *> made = INClientCSVImporter::importRecords(*context, *rows);
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made.first()->company(), QStringLiteral("Acme; Inc"));
    EXPECT_EQ(made.first()->defaultAddress()->streetNr(), QStringLiteral("Main St 1\nBuilding B"));
    EXPECT_EQ(made.first()->defaultAddress()->city(), QString::fromUtf8("München"));
}

// A file not read whole (a quote left open) imports nothing and says where.
TEST_F(INClientCSVImporterTest, QuoteLeftOpen_ImportsNothingAndSaysWhere)
{
    EXPECT_FALSE(records("clients-open-quote.csv"));
    const QStringList alerts = WorkbenchTest::alertTexts(m_alerts);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts.first().contains(QStringLiteral("line 2"))) << alerts.first().toStdString();
    EXPECT_EQ(clients().size(), clientsBefore);
}

// A spreadsheet's export in the Western Windows encoding, with rows shorter and longer than the titles:
// the letters read as written, a short row makes its client of the cells it has (no empty custom field
// made for a missing cell), a longer row's extra cell is left out.
TEST_F(INClientCSVImporterTest, OtherEncodingAndRaggedRows_ImportTheCellsThere)
{
    const std::optional<QList<QVariantMap>> rows = records("clients-windows-1252-ragged.csv");
    ASSERT_TRUE(rows);
    EXPECT_TRUE(m_alerts.alerts.isEmpty()) << WorkbenchTest::alertTexts(m_alerts).join(QLatin1Char('\n')).toStdString();
    const QList<MOClient *> made = INClientCSVImporter::importRecords(*context, *rows);
    ASSERT_EQ(made.size(), 2);
    MOClient *mueller = made.at(0);
    EXPECT_EQ(mueller->company(), QString::fromUtf8("Müller KG"));
    ASSERT_NE(mueller->defaultContact(), nullptr);
    EXPECT_EQ(mueller->defaultContact()->firstName(), QStringLiteral("Uwe"));
    EXPECT_EQ(mueller->defaultContact()->lastName(), QString());
    EXPECT_FALSE(mueller->valueForAttributeName(QStringLiteral("Region")).isValid());
    EXPECT_FALSE(mueller->nr().isEmpty());
    MOClient *bolt = made.at(1);
    EXPECT_EQ(bolt->defaultContact()->lastName(), QStringLiteral("Berg"));
    ASSERT_NE(bolt->defaultAddress(), nullptr);
    EXPECT_EQ(bolt->defaultAddress()->city(), QString::fromUtf8("Köln"));
    EXPECT_EQ(bolt->valueForAttributeName(QStringLiteral("Region")).toString(), QStringLiteral("North"));
}

// Stopped midway, the import leaves the database as it was.
TEST_F(INClientCSVImporterTest, CancelledImport_LeavesTheDatabaseAsItWas)
{
    const std::optional<QList<QVariantMap>> rows = records("clients-header.csv");
    ASSERT_TRUE(rows);
    bool cancelled = false;
    const QList<MOClient *> made = INClientCSVImporter::importRecords(
        *context, *rows, [](int done, int, const QString &) { return done < 1; }, &cancelled);
    settle();
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(made.isEmpty());
    EXPECT_EQ(clients().size(), clientsBefore);
    EXPECT_FALSE(context->hasChanges());
}

// The window: the file's first record beside the fields, a missing required field keeps Import off.
TEST_F(INClientCSVImporterTest, ImportWindow_ShowsTheRecordAndWaitsForRequiredFields)
{
    window = INImportClientFromCSVAction::makeImportWindow(*context, fixture("clients-no-header.csv"));
    QDialog *dialog = window->window();
    auto *import = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok);
    EXPECT_FALSE(import->isEnabled());
    QComboBox *first = window->fieldPopUp(0);
    ASSERT_NE(first, nullptr);
    const int company = first->findText(QStringLiteral("Company"));
    ASSERT_GE(company, 0);
    first->setCurrentIndex(company);
    emit first->activated(company);
    settle();
    EXPECT_TRUE(import->isEnabled());
    EXPECT_EQ(window->fieldPopUp(0)->currentText(), QStringLiteral("Company"));
    EXPECT_EQ(window->fieldPopUp(1)->findText(QStringLiteral("Company")), -1) << "a field feeds one column";

    window->mapping().assignColumn(1, QStringLiteral("First Name"));
    const QString folder = WorkbenchTest::screenshotFolder();
    if (!folder.isEmpty()) {
        window = INImportClientFromCSVAction::makeImportWindow(*context, fixture("clients-header.csv"));
        window->mapping().setSkipFirstRow(true);
        window->mapping().nextRecord();
        QDialog *shown = window->window();
        shown->resize(640, 480);
        shown->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(shown));
        settle();
        shown->grab().save(QDir(folder).filePath(QStringLiteral("CSVImportWindow.png")));
        shown->hide();
    }
}

} // namespace
