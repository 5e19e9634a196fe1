/*
 * Tests the new-database wizard: the defaults it proposes from the current locale, page
 * navigation, taxes, currencies and address formats set by a country, and locales replaced by
 * currency. It also covers an owner read from a contact card, the proposed file name, and making a
 * database at a path. The fixture builds documents and a wizard from the same services; the
 * wizard's open callback opens the new file through those documents, so a finished run leaves a
 * workbench to find by path. Results are read through databasePreferences, a map with keys such as
 * "locales", "taxes", "units" and "storeOwner". Save and open answers, alerts and trashed paths go
 * through the fixture's recorders.
 */
#include "Workbench/Wizard/INDBWizardController.h"

#include "Additions/INLocales.h"
#include "Workbench/Application/INApplicationDocuments.h"
#include "Model/Identity/SPUniqueIDGenerator.h"
#include "Storage/Package/INDBDeviceLock.h"
#include "Storage/Package/INDBLocationCoordinator.h"
#include "Workbench/Wizard/INLocaleWindowController.h"
#include "Workbench/Workbench/INWorkbench.h"
#include "Workbench/WorkbenchTestSupport.h"

#include "ui_DBWizard.h"

#include <QDir>
#include <QMainWindow>
#include <QFile>
#include <QTableWidget>

using namespace WorkbenchTest;

namespace {

class INDBWizardControllerTest : public WorkbenchFixture
{
protected:
    // m_documents is declared before m_wizard, so it is built first; the wizard receives it, and
    // the callback uses it to open the new file.
    INDBWizardControllerTest()
        : m_documents(services())
        , m_wizard(services(), m_documents, [this](const QString &path) {
            return m_documents.openDocument(path, nullptr) != nullptr;
        })
    { }

    // An empty map means the wizard's entries did not validate. The expectation then reports the
    // error text, and callers get the empty map.
    QVariantMap preferences() const
    {
        Error error;
        const QVariantMap result = m_wizard.databasePreferences(&error);
        EXPECT_FALSE(result.isEmpty()) << error.toString().toStdString();
        return result;
    }

    // Returns a reference into the shared locale list, so the Locale outlives the call.
    const Locale &locale(const char *identifier) const
    {
        return INLocales::sharedLocales().localeForIdentifier(QString::fromLatin1(identifier));
    }

    // findText gives −1 for a missing text. That fails the expectation, but −1 is still returned
    // to the select call.
    int comboIndex(QComboBox *combo, const QString &text) const
    {
        const int index = combo->findText(text);
        EXPECT_GE(index, 0) << text.toStdString();
        return index;
    }

    // Order matters: this member must be constructed before m_wizard, which keeps a reference to
    // it.
    INApplicationDocuments m_documents;
    INDBWizardController m_wizard;
};

} // namespace

TEST_F(INDBWizardControllerTest, AFreshWizard_StartsWithTheCurrentLocaleElseUSEnglishTwoUnitsThreePaymentTypesAndNoTaxes)
{
    // The C locale names no currency, and a database cannot be made without one.
    const struct
    {
        const char *current;
        const char *expected;
    } cases[] { { "de_AT", "de_AT" }, { "C", "en_US" } };
    // Saves the process-wide default locale so it can be restored; later tests would otherwise run
    // under the last case's locale.
    const QLocale before;
    for (const auto &[current, expected] : cases) {
        QLocale::setDefault(QLocale(QString::fromLatin1(current)));
        m_wizard.runWizard();
        EXPECT_EQ(preferences().value("locales").toList(), QVariantList { QString::fromLatin1(expected) }) << current;
    }
    QLocale::setDefault(before);
    // Read without running the wizard again, so these values are what the last run (C, hence
    // en_US) proposed.
    const QVariantMap values = preferences();
    EXPECT_EQ(values.value("units").toList(),
              (QVariantList { QVariantMap { { "displayString", "pc" }, { "formatterId", 0 } },
                              QVariantMap { { "displayString", "h" }, { "formatterId", 3 } } }));
    EXPECT_EQ(values.value("paymentTypes").toList(),
              (QVariantList { QVariantMap { { "name", "Bank" } }, QVariantMap { { "name", "Cash" } },
                              QVariantMap { { "name", "PayPal" } } }));
    // A new wizard proposes no taxes and no owner until a country or card is chosen.
    EXPECT_TRUE(values.value("taxes").toList().isEmpty());
    EXPECT_TRUE(values.value("storeOwner").toMap().isEmpty());
    EXPECT_EQ(values.value("addressFormat").toString(), "<t><recipient/>\n<streetNr/>\n<city/>, <state/>, <zip/></t>");
    m_wizard.window()->hide();
}

TEST_F(INDBWizardControllerTest, NextButton_ReadsFinishOnlyOnTheCurrencyPage)
{
    m_wizard.runWizard();
    QStringList titles;
    // Clicks Next until the last tab and records the button's title on each page, five in all.
    while (!m_wizard.isLastTabSelected()) {
        titles << m_wizard.ui().mNextButton->text();
        m_wizard.nextButtonClicked();
    }
    titles << m_wizard.ui().mNextButton->text();
    EXPECT_EQ(titles, (QStringList { "Next", "Next", "Next", "Next", "Finish" }));
    // The last page is the currency page, where Next turns into Finish.
    EXPECT_EQ(m_wizard.ui().mTabView->currentWidget()->objectName(), "currency");
    EXPECT_TRUE(m_wizard.ui().backButton->isEnabled());
    // On the first page Back is disabled.
    m_wizard.selectPage(0);
    EXPECT_TRUE(m_wizard.isFirstTabSelected());
    EXPECT_FALSE(m_wizard.ui().backButton->isEnabled());
    m_wizard.window()->hide();
}

TEST_F(INDBWizardControllerTest, ChoosingACountry_FillsInItsTaxesAndAnotherRegionEmptiesThem)
{
    Ui::DBWizard &ui = m_wizard.ui();
    m_wizard.selectRegion(comboIndex(ui.regionPopUp, "Europe"));
    m_wizard.selectTaxArea(comboIndex(ui.taxAreaPopUp, "Germany"));
    // Germany brings two VAT rates, each with its rate as a string and the tax name.
    EXPECT_EQ(preferences().value("taxes").toList(),
              (QVariantList { QVariantMap { { "name", "VAT 19%" }, { "value", "19" }, { "taxName", "VAT" } },
                              QVariantMap { { "name", "VAT 7%" }, { "value", "7" }, { "taxName", "VAT" } } }));
    // Region index 0 has no tax area, so the country's taxes are removed.
    m_wizard.selectRegion(0);
    EXPECT_TRUE(preferences().value("taxes").toList().isEmpty());

    // A tax typed by hand needs a rate that is a number.
    m_wizard.addTax("Local tax", "2,5 %");
    EXPECT_EQ(preferences().value("taxes").toList(),
              (QVariantList { QVariantMap { { "name", "Local tax" }, { "value", "2.5" } } }));
    m_wizard.addTax("Broken", "lots");
    Error error;
    // One row with a rate that is not a number makes the whole preferences map empty. The error
    // names the 1-based row, here 2.
    EXPECT_TRUE(m_wizard.databasePreferences(&error).isEmpty());
    EXPECT_EQ(error.localizedDescription(), "Each tax needs a name and a rate of 0 or more (row 2).");
}

TEST_F(INDBWizardControllerTest, AddingALocale_ReplacesTheOneOfTheSameCurrency)
{
    // Clears the proposed locale so only the locales added below are listed.
    m_wizard.ui().localesTable->setRowCount(0);
    m_wizard.addLocale(locale("de_DE"));
    m_wizard.addLocale(locale("en_US"));
    m_wizard.addLocale(locale("de_AT")); // euro again: replaces de_DE
    EXPECT_EQ(m_wizard.localeIdentifiers(), (QStringList { "en_US", "de_AT" }));
    // de_DE was removed and de_AT appended after en_US, so the new row's index is 1.
    EXPECT_EQ(preferences().value("defaultLocaleIndex").toInt(), 1); // the one just added is selected
}

TEST_F(INDBWizardControllerTest, LocaleChooser_ListsFeaturedCurrenciesFirstAndAddsTheChosenFormat)
{
    m_wizard.showLocalesWindow();
    INLocaleWindowController *chooser = m_wizard.localeWindowController();
    ASSERT_TRUE(chooser);
    QStringList first;
    for (const Locale *currency : chooser->availableCurrencies().mid(0, 5))
        first << currency->currencyCode();
    // The first four are the featured currencies in a fixed order; the rest follow sorted by code,
    // so the fifth sorts before "CAD".
    EXPECT_EQ(first.mid(0, 4), (QStringList { "USD", "EUR", "CAD", "AUD" }));
    EXPECT_LT(first.at(4), "CAD"); // the others by code ("AED" ...)

    // Choosing a locale selects its currency and that exact format. The format list then holds
    // only formats of that currency.
    chooser->selectLocale(locale("fr_CH"));
    ASSERT_TRUE(chooser->selectedCurrency());
    EXPECT_EQ(chooser->selectedCurrency()->currencyCode(), "CHF");
    ASSERT_TRUE(chooser->selectedFormat());
    EXPECT_EQ(chooser->selectedFormat()->identifier(), "fr_CH");
    for (const Locale *format : chooser->currencyFormats())
        EXPECT_EQ(format->currencyCode(), "CHF");
    // Adding puts the chosen format into the wizard's locales and closes the chooser.
    chooser->addSelectedCurrency();
    EXPECT_TRUE(m_wizard.localeIdentifiers().contains("fr_CH"));
    EXPECT_FALSE(chooser->window()->isVisible());
}

TEST_F(INDBWizardControllerTest, Finishing_MakesTheDatabaseWithTheChosenLocalesTaxesUnitsAndOwnerAndOpensIt)
{
    Ui::DBWizard &ui = m_wizard.ui();
    ui.companyField->setText("Hartmann Schreinerei");
    ui.cityField->setText("Bremen");
    m_wizard.selectRegion(comboIndex(ui.regionPopUp, "Europe"));
    m_wizard.selectTaxArea(comboIndex(ui.taxAreaPopUp, "Austria"));
    // All three Austrian rates are stored, whichever row is selected.
    ui.taxesTable->selectRow(1);
    ui.localesTable->setRowCount(0);
    m_wizard.addLocale(locale("de_AT"));
    m_wizard.addLocale(locale("en_US"));
    // The first row, de_AT, becomes the default locale.
    ui.localesTable->selectRow(0);
    m_wizard.addUnit("kg", 6);
    m_wizard.addPaymentType("Card");

    // Finish asks where to save; the database is made at the next turn of the loop.
    m_fileDialogs.saveAnswer = QUrl::fromLocalFile(path("Hartmann"));
    // Jumping to the last page makes Next act as Finish.
    m_wizard.selectPage(ui.mTabView->count() - 1);
    m_wizard.nextButtonClicked();
    ASSERT_EQ(m_fileDialogs.saveOptions.size(), 1);
    // The proposed file name is the company name plus the database extension.
    EXPECT_EQ(m_fileDialogs.saveOptions.first().nameFieldValue, "Hartmann Schreinerei.ambreldb3");
    // The database is made at the next turn of the loop, so nothing is opened before settling.
    settle();
    EXPECT_TRUE(m_alerts.alerts.isEmpty()) << alertTexts(m_alerts).join("; ").toStdString();
    INWorkbench *opened = m_documents.workbenchForPath(packagePath("Hartmann"));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->window()->windowTitle(), "Ambrel - Hartmann Schreinerei");
    EXPECT_FALSE(m_wizard.window()->isVisible());
    // Closed before its rows are read back from the package.
    ASSERT_TRUE(opened->closeWindow(INWorkbench::AutomaticBackup::AlreadyMade));

    const QString database = packagePath("Hartmann");
    // The lists compare in alphabetical order: units proposed as pc and h, plus the added kg, come
    // back as h, kg, pc.
    EXPECT_EQ(storedValues(database, "Currency", "code"), (QStringList { "EUR", "USD" }));
    EXPECT_EQ(storedValues(database, "Currency", "locale"), (QStringList { "de_AT", "en_US" }));
    EXPECT_EQ(storedValues(database, "TaxGroup", "name"), (QStringList { "VAT 10%", "VAT 13%", "VAT 20%" }));
    EXPECT_EQ(storedValues(database, "Unit", "displayString"), (QStringList { "h", "kg", "pc" }));
    EXPECT_EQ(storedValues(database, "PaymentType", "name"), (QStringList { "Bank", "Card", "Cash", "PayPal" }));
    EXPECT_EQ(storedValues(database, "StoreOwner", "city"), QStringList { "Bremen" });
}

TEST_F(INDBWizardControllerTest, AnOpenDatabase_IsNeverReplacedAndAClosedOneGoesToTheTrashFirst)
{
    makeDatabase(packagePath("Shop"), "Old Shop");
    INWorkbench *open = m_documents.openDocument(packagePath("Shop"), nullptr);
    ASSERT_TRUE(open);
    Error error;
    // An open database is refused outright: nothing goes to the trash and its window keeps the old
    // title.
    EXPECT_FALSE(m_wizard.createDatabaseAtPath(packagePath("Shop"), &error));
    EXPECT_EQ(error.localizedDescription(), "“Shop” is open. Close its window first, or choose another name.");
    EXPECT_TRUE(m_fileSystem.trashed.isEmpty());
    EXPECT_EQ(open->window()->windowTitle(), "Ambrel - Old Shop");

    ASSERT_TRUE(open->closeWindow(INWorkbench::AutomaticBackup::AlreadyMade));
    // Settling lets the close finish before the same path is made again.
    settle();
    m_wizard.ui().companyField->setText("New Shop");
    ASSERT_TRUE(m_wizard.createDatabaseAtPath(packagePath("Shop"), &error)) << error.toString().toStdString();
    // The closed package goes to the trash once before the new one takes its path.
    EXPECT_EQ(m_fileSystem.trashed.size(), 1);
    INWorkbench *replaced = m_documents.workbenchForPath(packagePath("Shop"));
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->window()->windowTitle(), "Ambrel - New Shop");
}

TEST_F(INDBWizardControllerTest, ReplacingADatabase_HoldsItsLockUntilItIsInTheTrash)
{
    // A Trash that looks, as it takes the package, whether another process could open it still.
    class LockProbingTrash : public TrashFileSystem
    {
    public:
        LockProbingTrash(QString folder, QString device)
            : TrashFileSystem(std::move(folder))
            , m_device(std::move(device))
        { }
        bool moveToTrash(const QString &path, QString *trashedPath, Error *error) override
        {
            // A coordinator for the same path tries to take the device lock; failing means the
            // wizard still holds it at the moment of trashing.
            lockedWhenTrashed = !INDBLocationCoordinator(path, m_device, *this).lockDevice();
            return TrashFileSystem::moveToTrash(path, trashedPath, error);
        }
        bool lockedWhenTrashed = false;

    private:
        QString m_device;
    };
    makeDatabase(packagePath("Shop"), "Old Shop");
    // The probe locks under the device ID read from the fixture's defaults.
    LockProbingTrash trash(path("Probing Trash"), SPUniqueIDGenerator::userDefaultsUniqueID(m_defaults));
    INApplicationServices probing = services();
    probing.fileSystem = &trash;
    INApplicationDocuments documents(probing);
    // The callback opens nothing, so only making the database and trashing the old one are
    // observed.
    INDBWizardController wizard(probing, documents, [](const QString &) { return true; });
    Error error;
    ASSERT_TRUE(wizard.createDatabaseAtPath(packagePath("Shop"), &error)) << error.toString().toStdString();
    EXPECT_EQ(trash.trashed.size(), 1);
    EXPECT_TRUE(trash.lockedWhenTrashed);
}

TEST_F(INDBWizardControllerTest, ATargetThatCannotBeWritten_IsRefusedBeforeAnythingIsTrashed)
{
    Error error;
    // The folder does not exist, so the target is refused with an error and no window opens.
    EXPECT_FALSE(m_wizard.createDatabaseAtPath(path("No such folder/Shop.ambreldb3"), &error));
    EXPECT_TRUE(error.localizedDescription().startsWith("The database cannot be saved in"));
    EXPECT_TRUE(m_documents.workbenches().isEmpty());
}

TEST_F(INDBWizardControllerTest, AContactCard_FillsInTheOwner)
{
    QFile card(path("me.vcf"));
    ASSERT_TRUE(card.open(QIODevice::WriteOnly));
    // A vCard 3.0 text with CRLF line ends. N gives last and first name in that order, and ADR
    // gives street, city, zip and country in its fixed positions.
    card.write("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Hartmann;Jana;;;\r\nFN:Jana Hartmann\r\nORG:Hartmann Schreinerei\r\n"
               "EMAIL;TYPE=INTERNET:info@hartmann.example\r\nTEL;TYPE=CELL:+49 170 1234567\r\n"
               "ADR;TYPE=WORK:;;Hafenstraße 12;Bremen;;28217;Germany\r\nEND:VCARD\r\n");
    card.close();
    // The open panel's answer is this file, so choosing a card reads it without a dialog.
    m_fileDialogs.openAnswer = { QUrl::fromLocalFile(card.fileName()) };
    m_wizard.chooseOwnerCard();
    EXPECT_EQ(preferences().value("storeOwner").toMap(),
              (QVariantMap { { "company", "Hartmann Schreinerei" }, { "firstName", "Jana" }, { "lastName", "Hartmann" },
                             { "email", "info@hartmann.example" }, { "mobile", "+49 170 1234567" },
                             { "street_nr", "Hafenstraße 12" }, { "city", "Bremen" }, { "zip", "28217" },
                             { "country", "Germany" } }));

    // A file that holds no card says so and leaves the owner as it was.
    QFile notes(path("notes.vcf"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("just notes");
    notes.close();
    // Text with no card returns false and raises one alert, and the owner read before stays
    // unchanged.
    EXPECT_FALSE(m_wizard.fillOwnerFromCardAtPath(notes.fileName()));
    EXPECT_EQ(alertTexts(m_alerts), QStringList { "“notes.vcf” holds no contact card. | " });
    EXPECT_EQ(preferences().value("storeOwner").toMap().value("company").toString(), "Hartmann Schreinerei");
}

// The country sets what a business there prints: its currency with the number and date formats of its
// locale (taking the place of the one the wizard proposed), the address format, and taxes that print by
// name beside their rate.
TEST_F(INDBWizardControllerTest, ChoosingACountry_SetsItsCurrencyFormatsAndAddressFormat)
{
    // The address format shared by the European countries below; the other rows give their own.
    const QString europe = QStringLiteral("<t><recipient/>\n<streetNr/>\n<zip/> <city/></t>");
    const struct
    {
        const char *region;
        const char *country;
        const char *locale;
        const char *currency;
        QString addressFormat;
        const char *taxName;
    } cases[] {
        { "Europe", "Germany", "de_DE", "EUR", europe, "VAT" },
        { "Europe", "Austria", "de_AT", "EUR", europe, "VAT" },
        { "Europe", "Switzerland", "de_CH", "CHF", europe, "VAT" },
        { "Europe", "France", "fr_FR", "EUR", europe, "VAT" },
        { "Europe", "United Kingdom", "en_GB", "GBP", QStringLiteral("<t><recipient/>\n<streetNr/>\n<city/>\n<zip/></t>"), "VAT" },
        { "Americas", "United States", "en_US", "USD", QStringLiteral("<t><recipient/>\n<streetNr/>\n<city/>, <state/> <zip/></t>"), "Sales Tax" },
    };
    const QLocale before;
    // Pinned to en_US so the wizard's proposed locale is known before a country replaces it;
    // restored after the loop.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    Ui::DBWizard &ui = m_wizard.ui();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.country);
        // Running the wizard again per case starts from its fresh proposal rather than the
        // previous country's.
        m_wizard.runWizard();
        m_wizard.selectRegion(comboIndex(ui.regionPopUp, QString::fromLatin1(c.region)));
        m_wizard.selectTaxArea(comboIndex(ui.taxAreaPopUp, QString::fromLatin1(c.country)));
        const QVariantMap values = preferences();
        EXPECT_EQ(values.value("locales").toList(), QVariantList { QString::fromLatin1(c.locale) });
        // The country's locale replaces the proposed one, leaving a single locale at index 0.
        EXPECT_EQ(values.value("defaultLocaleIndex").toInt(), 0);
        // Checks the locale's own currency, since the preferences list only locale identifiers.
        EXPECT_EQ(locale(c.locale).currencyCode(), QString::fromLatin1(c.currency));
        EXPECT_EQ(values.value("addressFormat").toString(), c.addressFormat);
        ASSERT_FALSE(values.value("taxes").toList().isEmpty());
        EXPECT_EQ(values.value("taxes").toList().first().toMap().value("taxName").toString(), QString::fromLatin1(c.taxName));
    }
    QLocale::setDefault(before);

    // A currency the user added stays beside the country's.
    m_wizard.runWizard();
    m_wizard.addLocale(locale("ja_JP"));
    m_wizard.selectRegion(comboIndex(ui.regionPopUp, "Europe"));
    m_wizard.selectTaxArea(comboIndex(ui.taxAreaPopUp, "Germany"));
    EXPECT_TRUE(m_wizard.localeIdentifiers().contains("ja_JP"));
    EXPECT_TRUE(m_wizard.localeIdentifiers().contains("de_DE"));
    m_wizard.window()->hide();
}

// A company name too long for a file name is shortened for the save panel, whole characters at a time,
// so that Save can be pressed; separators never reach the name.
TEST_F(INDBWizardControllerTest, ProposedFileName_FitsTheFileSystemAndHoldsNoSeparator)
{
    const QString extension = QStringLiteral(".ambreldb3");
    EXPECT_EQ(INDBWizardController::proposedFileName(QStringLiteral("Hartmann Schreinerei")), "Hartmann Schreinerei" + extension);
    // An empty company name falls back to "Database", and a slash becomes a hyphen.
    EXPECT_EQ(INDBWizardController::proposedFileName(QString()), "Database" + extension);
    EXPECT_EQ(INDBWizardController::proposedFileName(QStringLiteral("A/B Trading")), "A-B Trading" + extension);
    // 300 ASCII characters are cut so the whole name, extension included, is at most 255 UTF-8
    // bytes.
    const QString longName = QString(300, QLatin1Char('x'));
    const QString proposed = INDBWizardController::proposedFileName(longName);
    EXPECT_LE(proposed.toUtf8().size(), 255);
    EXPECT_TRUE(proposed.endsWith(extension));
    EXPECT_TRUE(proposed.startsWith(QStringLiteral("xxxx")));
    // Umlauts take two bytes each; none is cut in half.
    const QString umlauts = QString(200, QChar(0x00FC));
    const QString fitted = INDBWizardController::proposedFileName(umlauts);
    EXPECT_LE(fitted.toUtf8().size(), 255);
    // 200 umlauts are 400 bytes. With the 10-character extension, (255 − 10) / 2 = 122 umlauts
    // fit: 244 + 10 = 254 bytes, while a 123rd would reach 256.
    EXPECT_EQ(fitted.chopped(extension.size()), QString((255 - extension.size()) / 2, QChar(0x00FC)));

    // Through the wizard: the save panel gets the shortened name.
    m_wizard.ui().companyField->setText(longName);
    // The save panel is answered with an empty URL; only the name it was offered is checked.
    m_fileDialogs.saveAnswer = QUrl();
    m_wizard.selectPage(m_wizard.ui().mTabView->count() - 1);
    m_wizard.nextButtonClicked();
    ASSERT_FALSE(m_fileDialogs.saveOptions.isEmpty());
    EXPECT_EQ(m_fileDialogs.saveOptions.last().nameFieldValue, proposed);
    m_wizard.window()->hide();
}
