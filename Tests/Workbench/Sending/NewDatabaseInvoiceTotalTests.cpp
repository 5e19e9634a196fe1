// A new user's first invoice, as the windows make it: a database from the wizard (no country chosen, the
// United States, Germany), a draft with one line, with a client and without; its preview in the
// documents pane and the PDF the send actions save, read back with pdftotext. The grand total must
// stand beside "Total".
#include "Workbench/Documents/INWorkbenchEntryController.h"

#include "Layout/Records/MOLayoutContent.h"
#include "Migration/Layout/INLayoutMigration_Version5.h"
#include "Model/Controllers/INClientController.h"
#include "Model/Controllers/INEntryController.h"
#include "Model/Controllers/INEntryLineItemController.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOLineItem.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Pdf/PdfToolSupport.h"
#include "Storage/NewDatabase/INDBDefaultContent.h"
#include "Workbench/Sending/INPreviewDetailViewController.h"
#include "Workbench/Sending/INPreviewViewController.h"
#include "Workbench/Sending/PDFPagesView.h"
#include "Workbench/Wizard/INDBWizardController.h"
#include "Workbench/Workbench/INWorkbench.h"

#include "Workbench/Workbench/WorkbenchWindowFixture.h"

#include "ui_DBWizard.h"

#include <QMainWindow>
#include <QRegularExpression>
#include <QTest>

namespace {

using namespace WorkbenchWindowTest;

class NewDatabaseInvoiceTotalTest : public WorkbenchWindowFixture
{
protected:
    void SetUp() override
    {
        INWorkbenchEntryController::registerController();
        // What the application sets up before its first window: new databases get the shipped layouts,
        // and a layout of an older version is migrated as it loads.
        m_importer = INDBDefaultContent::sharedLayoutImporter();
        INDBDefaultContent::setSharedLayoutImporter(&MOLayoutContent::insertNewLayoutFromBundle);
        INLayoutMigration_Version5::registerMigration();
    }
    void TearDown() override { INDBDefaultContent::setSharedLayoutImporter(m_importer); }

    // The database the wizard makes with its defaults, or for the country of that region.
    INWorkbench *databaseFromTheWizard(const QString &name, const char *region, const char *country)
    {
        INDBWizardController wizard(services(), *m_documents,
                                    [this](const QString &path) { return m_documents->openDocument(path, nullptr) != nullptr; });
        wizard.runWizard();
        Ui::DBWizard &ui = wizard.ui();
        ui.companyField->setText(name);
        if (region) {
            wizard.selectRegion(ui.regionPopUp->findText(QString::fromLatin1(region)));
            wizard.selectTaxArea(ui.taxAreaPopUp->findText(QString::fromLatin1(country)));
        }
        const QString package = m_dir.filePath(name + QStringLiteral(".ambreldb3"));
        Error error;
        EXPECT_TRUE(wizard.createDatabaseAtPath(package, &error)) << error.toString().toStdString();
        wizard.window()->hide();
        return m_documents->workbenchForPath(package);
    }

    static QString textOf(const QByteArray &pdf)
    {
        return PdfToolSupport::runTool(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), QStringLiteral("IN"), QStringLiteral("-") },
                                       pdf)
            .output;
    }

    // What stands after the label on the first line that starts with it.
    static QString amountBeside(const QString &text, const QString &label)
    {
        const QRegularExpression line(QStringLiteral("^\\s*%1\\s+(\\S.*)$").arg(QRegularExpression::escape(label)),
                                      QRegularExpression::MultilineOption);
        return line.match(text).captured(1).trimmed();
    }

    INDBDefaultContent::LayoutImporter m_importer;
};

} // namespace

TEST_F(NewDatabaseInvoiceTotalTest, AFirstInvoice_ShowsItsTotalInThePreviewAndInThePDFItSaves)
{
    const struct
    {
        const char *name;
        const char *region;
        const char *country;
        bool withClient;
        QString net;
        // The grand total; for the United States (whose sales tax the wizard fills in) its currency only.
        QString total;
    } cases[] {
        { "Plain Shop", nullptr, nullptr, false, QStringLiteral("$450.00"), QStringLiteral("$450.00") },
        { "Plain Client Shop", nullptr, nullptr, true, QStringLiteral("$450.00"), QStringLiteral("$450.00") },
        { "Ohio Shop", "Americas", "United States", false, QStringLiteral("$450.00"), QStringLiteral("$") },
        { "Hamburg Shop", "Europe", "Germany", false, QStringLiteral("450,00 €"), QStringLiteral("535,50 €") },
        { "Hamburg Client Shop", "Europe", "Germany", true, QStringLiteral("450,00 €"), QStringLiteral("535,50 €") },
    };
    const QLocale before;
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        INWorkbench *workbench = databaseFromTheWizard(QString::fromLatin1(c.name), c.region, c.country);
        ASSERT_NE(workbench, nullptr);
        ManagedObjectContext &context = *workbench->managedObjectContext();
        MOEntry *invoice = INEntryController(context).createDefaultEntryWithTypeName(QStringLiteral("Invoice"));
        ASSERT_NE(invoice, nullptr);
        if (c.withClient) {
            MOClient *client = INClientController(context).createDefaultClient(NumberTearing::TearNext);
            client->setCompany(QStringLiteral("Fernwood Bakery"));
            INEntryController(context).assignClient(client, invoice);
        }
        settle();

        QMainWindow *window = workbench->window();
        window->resize(1180, 760);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        workbench->selectContentControllerWithKey(QString::fromLatin1(INWorkbench::kEntryControllerKey));
        settle();
        auto *pane = dynamic_cast<INWorkbenchEntryController *>(workbench->currentContentController());
        ASSERT_NE(pane, nullptr);
        pane->selectObject(KeyValue::fromObject(invoice));
        pane->setDetailSelectionIndex(1);
        settle();
        INPreviewViewController *preview = pane->previewController()->previewController();
        ASSERT_NE(preview, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !preview->isRenderPending() && !preview->pagesView()->document().isEmpty(); }, 30000));

        // The line typed while the preview follows the document.
        MOLineItem *line = INEntryLineItemController(context).insertDefaultLineItemWithType(MOLineItem::kItem, 0, invoice);
        settle();
        line->setTitle(QStringLiteral("Consulting"));
        settle();
        line->setQuantity1(Decimal(3));
        settle();
        line->setPrice(Decimal(150));
        settle();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !preview->isRenderPending(); }, 30000));
        settle();

        const QString shown = textOf(preview->pagesView()->document());
        EXPECT_EQ(amountBeside(shown, QStringLiteral("Net total")), c.net) << shown.toStdString();
        const auto isTotal = [&c](const QString &amount) {
            return c.total.size() > 1 ? amount == c.total : amount.startsWith(c.total) && amount.size() > 1;
        };
        EXPECT_TRUE(isTotal(amountBeside(shown, QStringLiteral("Total")))) << shown.toStdString();

        // What Save as PDF writes is rendered again, on the main thread.
        Error error;
        const QString saved = textOf(preview->generatePDFDocumentForObject(*invoice, &error));
        EXPECT_TRUE(error.isNull()) << error.toString().toStdString();
        EXPECT_TRUE(isTotal(amountBeside(saved, QStringLiteral("Total")))) << saved.toStdString();
        window->hide();
    }
    QLocale::setDefault(before);
}
