/*
 * Runs the new-database wizard, a dialog of tab pages holding the owner's fields and tables of
 * taxes, units, payment types and currencies, filled with defaults by setupDefaults. Next and Back
 * step through the pages, and Next on the page named kLastPageIdentifier creates the database
 * instead. The region and country pop-ups refill the tax table from the tax regions loaded once,
 * and a country also replaces the proposed currency and address format. databasePreferences reads
 * and checks the pages into one map; createDatabase asks for a path, and on the next event-loop
 * turn createDatabaseAtPath clears the place, builds the database and hands it to the opener.
 */
#include "Workbench/Wizard/INDBWizardController.h"

#include "Additions/INLocales.h"
#include "Additions/LocaleAdditions.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/Foundation/StringTables.h"
#include "Storage/Defaults/INDBDefaults.h"
#include "Storage/Document/INDBCreator.h"
#include "Storage/Document/INDocumentController.h"
#include "Storage/NewDatabase/INDBDefaultContent.h"
#include "Storage/Package/INDBDeviceLock.h"
#include "Storage/Package/INDBLocationCoordinator.h"
#include "Storage/Package/StorageFileSystem.h"
#include "Model/Identity/SPUniqueIDGenerator.h"
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"
#include "ViewsAndControls/Sheets/AlertPresenter.h"
#include "ViewsAndControls/Sheets/FileDialogs.h"
#include "ViewsAndControls/Sheets/InterfaceServices.h"
#include "Workbench/Application/INApplicationDocuments.h"
#include "Workbench/Support/ModalWait.h"
#include "Workbench/Wizard/INLocaleWindowController.h"
#include "Workbench/Wizard/INStoreOwnerCard.h"
#include "Workbench/WorkbenchLog.h"

#include "ui_DBWizard.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTextBoundaryFinder>
#include <QTimer>

// Compared with the current tab's object name, not its index: a tab renamed in the form no longer
// turns Next into Finish.
const QString INDBWizardController::kLastPageIdentifier = QStringLiteral("currency");

namespace {

// Proposed when the cleaned name is empty or only dots.
const QString kDefaultDatabaseFilename = QStringLiteral("Database");
// The longest file name the common Linux file systems take, in bytes.
constexpr qsizetype kMaxFileNameBytes = 255;
// Where a country names none: the city, state and ZIP code on one line, as in the United States.
const QString kDefaultAddressFormat = QStringLiteral("<t><recipient/>\n<streetNr/>\n<city/>, <state/>, <zip/></t>");
// The name a tax prints with (a tax row shows its rate beside it), kept on the row's name cell.
constexpr int kTaxNameRole = Qt::UserRole;
// Dynamic property on each owner line edit naming the key its text is read from and written to.
const char *const kOwnerKeyProperty = "ownerKey";
const char *const kLocaleProperty = "localeIdentifier";

// The presentation presets of units (MOUnit), as the wizard names them.
const QList<std::pair<int, const char *>> kUnitFormats {
    { 5, "1 pc" }, { 6, "1.00 pc" }, { 7, "pc 1" }, { 8, "pc 1.00" }, { 0, "1" },
    { 1, "1.00" }, { 2, "1:30" },    { 3, "1:30h" }, { 4, "1h30m" },
};

// Fills error with the text in the application domain and passes on the result of Error::set.
bool wizardError(Error *error, const QString &text)
{
    return Error::set(error, Error::kAppDomain, Error::kAppCode, text);
}

// Lists every preset with its id as item data and makes current the one matching formatterId: 3
// selects "1:30h", the eighth entry. An id not in the table leaves the first entry, "1 pc" (id 5),
// current.
QComboBox *unitFormatPopUp(int formatterId)
{
    auto *popUp = new QComboBox;
    for (const auto &[id, label] : kUnitFormats) {
        popUp->addItem(QString::fromUtf8(label), id);
        if (id == formatterId)
            popUp->setCurrentIndex(popUp->count() - 1);
    }
    return popUp;
}

// The user's locale, or US English where it names no currency (the C locale of a bare session), since a
// database needs a currency to be made at all.
const Locale &startingLocale()
{
    INLocales &locales = INLocales::sharedLocales();
    const Locale &current = locales.localeForIdentifier(Locale::current().identifier());
    return current.currencyCode().isEmpty() ? locales.localeForIdentifier(QStringLiteral("en_US")) : current;
}

// The current row, or 0 when none is current (also for an empty view); used for the default
// indexes of the new database.
int selectedRow(QAbstractItemView *view)
{
    const QModelIndex current = view->currentIndex();
    return current.isValid() ? current.row() : 0;
}

} // namespace

INDBWizardController::INDBWizardController(const INApplicationServices &services, INApplicationDocuments &documents,
                                           DatabaseOpener open, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_documents(documents)
    , m_open(std::move(open))
    , m_ui(std::make_unique<Ui::DBWizard>())
    , m_window(std::make_unique<QDialog>())
{
    m_ui->setupUi(m_window.get());
    InterfaceLocalizer().localize(m_window.get());
    m_ui->mProgressIndicator->hide();
    // Return moves on through the pages: no other button takes it over when it has the focus.
    for (QPushButton *button : m_window->findChildren<QPushButton *>())
        button->setAutoDefault(button == m_ui->mNextButton);
    // A set error has a non-empty domain; on failure the wizard still runs, with only the prompt
    // entries in the pop-ups.
    Error error;
    m_taxRegions = INDBDefaults::taxRegions(&error);
    if (!error.domain().isEmpty())
        WorkbenchLog::error(QStringLiteral("Error: %1").arg(error.toString()));
    // The prompt takes index 0, so pop-up index i stands for m_taxRegions[i - 1].
    m_ui->regionPopUp->addItem(localizedAppString(QStringLiteral("Choose a region")));
    for (const QVariant &region : std::as_const(m_taxRegions))
        m_ui->regionPopUp->addItem(localizedAppString(region.toMap().value(QStringLiteral("name")).toString()));
    m_ui->taxesTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_ui->unitsTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_ui->localesTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_ui->localesTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);

    connect(m_ui->mTabView, &QTabWidget::currentChanged, this, [this] { updateButtons(); });
    connect(m_ui->mNextButton, &QPushButton::clicked, this, &INDBWizardController::nextButtonClicked);
    connect(m_ui->backButton, &QPushButton::clicked, this, &INDBWizardController::backButtonClicked);
    connect(m_ui->cancelButton, &QPushButton::clicked, m_window.get(), &QDialog::reject);
    connect(m_ui->vCardButton, &QPushButton::clicked, this, &INDBWizardController::chooseOwnerCard);
    // activated is sent only for the user's choices, so the setCurrentIndex calls inside these
    // slots do not call them again.
    connect(m_ui->regionPopUp, &QComboBox::activated, this, &INDBWizardController::selectRegion);
    connect(m_ui->taxAreaPopUp, &QComboBox::activated, this, &INDBWizardController::selectTaxArea);
    connect(m_ui->addTaxButton, &QPushButton::clicked, this, [this] { addTax(); });
    connect(m_ui->removeTaxButton, &QPushButton::clicked, this,
            [this] { m_ui->taxesTable->removeRow(m_ui->taxesTable->currentRow()); });
    connect(m_ui->addUnitButton, &QPushButton::clicked, this, [this] { addUnit(); });
    connect(m_ui->removeUnitButton, &QPushButton::clicked, this,
            [this] { m_ui->unitsTable->removeRow(m_ui->unitsTable->currentRow()); });
    connect(m_ui->addPaymentTypeButton, &QPushButton::clicked, this, [this] { addPaymentType(); });
    connect(m_ui->removePaymentTypeButton, &QPushButton::clicked, this,
            [this] { delete m_ui->paymentTypesList->takeItem(m_ui->paymentTypesList->currentRow()); });
    connect(m_ui->addLocaleButton, &QPushButton::clicked, this, &INDBWizardController::showLocalesWindow);
    connect(m_ui->removeLocaleButton, &QPushButton::clicked, this,
            [this] { m_ui->localesTable->removeRow(m_ui->localesTable->currentRow()); });
    // Called again by runWizard, so each run starts from fresh defaults.
    setupDefaults();
}

INDBWizardController::~INDBWizardController() = default;

QDialog *INDBWizardController::window() const
{
    return m_window.get();
}

void INDBWizardController::runWizard()
{
    setupDefaults();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    m_ui->companyField->setFocus();
}

void INDBWizardController::setupDefaults()
{
    // Owner fields, units, payment types and currencies are all reset; the region reset at 818
    // clears the taxes and the country pop-up.
    for (QLineEdit *field : m_ui->owner->findChildren<QLineEdit *>())
        field->clear();
    m_ui->regionPopUp->setCurrentIndex(0);
    // With no area chosen, applyCountry returns at once, so the locales table is rebuilt just
    // below.
    selectRegion(0);
    m_ui->unitsTable->setRowCount(0);
    addUnit(localizedAppString(QStringLiteral("pc")), 0);
    addUnit(localizedAppString(QStringLiteral("h")), 3);
    m_ui->unitsTable->selectRow(0);
    m_ui->paymentTypesList->clear();
    for (const char *name : { "Bank", "Cash", "PayPal" })
        addPaymentType(localizedAppString(QString::fromLatin1(name)));
    m_ui->paymentTypesList->setCurrentRow(0);
    m_ui->localesTable->setRowCount(0);
    addLocale(startingLocale());
    // Marked as the wizard's own proposal, so a country chosen later replaces this row rather than
    // adding beside it.
    m_proposedLocale = startingLocale().identifier();
    m_addressFormat = kDefaultAddressFormat;
    // Cleared so the save panel proposes the company name again rather than an earlier attempt's
    // name.
    m_databaseFilename.clear();
    selectPage(0);
}

int INDBWizardController::currentPage() const
{
    return m_ui->mTabView->currentIndex();
}

void INDBWizardController::selectPage(int index)
{
    m_ui->mTabView->setCurrentIndex(index);
    updateButtons();
}

bool INDBWizardController::isFirstTabSelected() const
{
    return currentPage() == 0;
}

bool INDBWizardController::isLastTabSelected() const
{
    return m_ui->mTabView->currentWidget()->objectName() == kLastPageIdentifier;
}

void INDBWizardController::updateButtons()
{
    m_ui->backButton->setEnabled(!isFirstTabSelected());
    m_ui->mNextButton->setText(localizedAppString(isLastTabSelected() ? QStringLiteral("Finish") : QStringLiteral("Next")));
}

void INDBWizardController::nextButtonClicked()
{
    // On the last page Next creates the database instead of stepping on.
    if (isLastTabSelected())
        createDatabase();
    else
        selectPage(currentPage() + 1);
}

void INDBWizardController::backButtonClicked()
{
    if (!isFirstTabSelected())
        selectPage(currentPage() - 1);
}

bool INDBWizardController::fillOwnerFromCardAtPath(const QString &path)
{
    Error error;
    const QVariantMap owner = INStoreOwnerCard::storeOwnerFromFile(path, &error);
    // An empty card with no error set still gets a message, so the user always learns why nothing
    // was filled in.
    if (owner.isEmpty()) {
        if (error.domain().isEmpty())
            wizardError(&error, localizedAppString(QStringLiteral("The contact card holds nothing to fill in.")));
        showError(error);
        return false;
    }
    // Only fields whose key the card holds change; the others keep what the user typed.
    for (QLineEdit *field : m_ui->owner->findChildren<QLineEdit *>()) {
        const QString key = field->property(kOwnerKeyProperty).toString();
        if (owner.contains(key))
            field->setText(owner.value(key).toString());
    }
    return true;
}

void INDBWizardController::chooseOwnerCard()
{
    FilePanelOptions options;
    options.allowedTypes = { QStringLiteral("vcf") };
    options.directory = QDir::homePath();
    m_services.interface->fileDialogs->runOpenPanel(m_window.get(), options, [this](int code, const QList<QUrl> &urls) {
        // Only a result of 1 with at least one URL fills the fields, and only from the first URL.
        if (code == 1 && !urls.isEmpty())
            fillOwnerFromCardAtPath(urls.first().toLocalFile());
    });
}

void INDBWizardController::selectRegion(int index)
{
    m_ui->regionPopUp->setCurrentIndex(index);
    m_ui->taxAreaPopUp->clear();
    m_ui->taxAreaPopUp->addItem(localizedAppString(QStringLiteral("Choose a country")));
    // The first entry of the pop-up is the prompt; the regions follow.
    const QVariantList areas = m_taxRegions.value(index - 1).toMap().value(QStringLiteral("areas")).toList();
    for (const QVariant &area : areas)
        m_ui->taxAreaPopUp->addItem(localizedAppString(area.toMap().value(QStringLiteral("name")).toString()));
    m_ui->taxAreaPopUp->setEnabled(!areas.isEmpty());
    // Resets the country to its prompt, which empties the tax table.
    selectTaxArea(0);
}

void INDBWizardController::selectTaxArea(int index)
{
    m_ui->taxAreaPopUp->setCurrentIndex(index);
    m_ui->taxesTable->setRowCount(0);
    // Reads the region from the region pop-up, so selectRegion sets that pop-up's index before
    // calling here.
    const QVariantList areas
        = m_taxRegions.value(m_ui->regionPopUp->currentIndex() - 1).toMap().value(QStringLiteral("areas")).toList();
    const QVariantMap area = areas.value(index - 1).toMap();
    const QVariantList taxes = area.value(QStringLiteral("taxes")).toList();
    for (const QVariant &tax : taxes) {
        const QVariantMap values = tax.toMap();
        addTax(localizedAppString(values.value(QStringLiteral("name")).toString()),
               values.value(QStringLiteral("rate")).toString());
        const QString taxName = values.value(QStringLiteral("taxName")).toString();
        // Kept on the row's name cell, from which databasePreferences copies it into the tax's
        // entry.
        if (!taxName.isEmpty())
            m_ui->taxesTable->item(m_ui->taxesTable->rowCount() - 1, 0)->setData(kTaxNameRole, localizedAppString(taxName));
    }
    // The first tax becomes current, and so the default tax of the new database.
    if (!taxes.isEmpty())
        m_ui->taxesTable->selectRow(0);
    applyCountry(area);
}

void INDBWizardController::applyCountry(const QVariantMap &area)
{
    const QString identifier = area.value(QStringLiteral("locale")).toString();
    // Only an area naming a locale changes the currency and address format; the prompt (an empty
    // map) leaves both as they are.
    if (identifier.isEmpty())
        return;
    m_addressFormat = area.value(QStringLiteral("addressFormat")).toString();
    if (m_addressFormat.isEmpty())
        m_addressFormat = kDefaultAddressFormat;
    // The country's currency and formats take the place of the ones the wizard proposed by itself;
    // currencies the user added stay.
    QTableWidget *table = m_ui->localesTable;
    // Walks backwards so removing a row does not shift the rows still to check. Every row with the
    // proposed identifier goes, also one the user added for that same locale; rows for other
    // locales stay.
    for (int row = table->rowCount() - 1; row >= 0; --row) {
        if (table->item(row, 0)->data(Qt::UserRole).toString() == m_proposedLocale)
            table->removeRow(row);
    }
    // addLocale also drops any listed row with the same currency code before appending this
    // locale.
    addLocale(INLocales::sharedLocales().localeForIdentifier(identifier));
    m_proposedLocale = identifier;
}

QString INDBWizardController::addressFormat() const
{
    return m_addressFormat;
}

void INDBWizardController::addTax(const QString &name, const QString &rate)
{
    const int row = m_ui->taxesTable->rowCount();
    m_ui->taxesTable->insertRow(row);
    m_ui->taxesTable->setItem(row, 0, new QTableWidgetItem(name));
    m_ui->taxesTable->setItem(row, 1, new QTableWidgetItem(rate));
    if (name.isEmpty()) {
        m_ui->taxesTable->setCurrentCell(row, 0);
        m_ui->taxesTable->editItem(m_ui->taxesTable->item(row, 0));
    }
}

void INDBWizardController::addUnit(const QString &displayString, int formatterId)
{
    const int row = m_ui->unitsTable->rowCount();
    m_ui->unitsTable->insertRow(row);
    m_ui->unitsTable->setItem(row, 0, new QTableWidgetItem(displayString));
    m_ui->unitsTable->setCellWidget(row, 1, unitFormatPopUp(formatterId));
    if (displayString.isEmpty()) {
        m_ui->unitsTable->setCurrentCell(row, 0);
        m_ui->unitsTable->editItem(m_ui->unitsTable->item(row, 0));
    }
}

void INDBWizardController::addPaymentType(const QString &name)
{
    auto *item = new QListWidgetItem(name, m_ui->paymentTypesList);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    if (name.isEmpty()) {
        m_ui->paymentTypesList->setCurrentItem(item);
        m_ui->paymentTypesList->editItem(item);
    }
}

// Keeps at most one row per currency code: the last row listed with this locale's code is removed
// before the new row is appended. The new row is selected, so it becomes the default currency.
void INDBWizardController::addLocale(const Locale &locale)
{
    QTableWidget *table = m_ui->localesTable;
    for (int row = table->rowCount() - 1; row >= 0; --row) {
        const Locale &listed = INLocales::sharedLocales().localeForIdentifier(
            table->item(row, 0)->data(Qt::UserRole).toString());
        if (listed.currencyCode() == locale.currencyCode()) {
            table->removeRow(row);
            break;
        }
    }
    const int row = table->rowCount();
    table->insertRow(row);
    auto *currency = new QTableWidgetItem(
        QStringLiteral("%1 – %2").arg(locale.currencyCode(), LocaleAdditions::currencyName(locale)));
    // The locale identifier on column 0 is what localeIdentifiers, applyCountry and this method
    // read back.
    currency->setData(Qt::UserRole, locale.identifier());
    table->setItem(row, 0, currency);
    // The language with its country in parentheses, or the language alone when the locale names no
    // country.
    table->setItem(row, 1, new QTableWidgetItem(LocaleAdditions::countryName(locale).isEmpty()
                                                    ? LocaleAdditions::langName(locale)
                                                    : QStringLiteral("%1 (%2)").arg(LocaleAdditions::langName(locale),
                                                                                    LocaleAdditions::countryName(locale))));
    table->setItem(row, 2, new QTableWidgetItem(LocaleAdditions::currencyPreview(locale)));
    table->selectRow(row);
}

QStringList INDBWizardController::localeIdentifiers() const
{
    QStringList identifiers;
    // In table order, which is the order the default locale index refers to.
    for (int row = 0; row < m_ui->localesTable->rowCount(); ++row)
        identifiers.append(m_ui->localesTable->item(row, 0)->data(Qt::UserRole).toString());
    return identifiers;
}

void INDBWizardController::showLocalesWindow()
{
    // Made once and kept, so later calls show the same window; its delegate adds each chosen
    // locale through addLocale.
    if (!m_localeWindow) {
        INLocaleWindowController::Delegate delegate;
        delegate.addLocaleFromLocaleWindow = [this](const Locale &locale) { addLocale(locale); };
        m_localeWindow = std::make_unique<INLocaleWindowController>(delegate, m_window.get());
    }
    const QStringList identifiers = localeIdentifiers();
    const int row = m_ui->localesTable->currentRow();
    // The current row's locale, else the last row's; an empty table gives an empty identifier and
    // nothing is preselected.
    const QString selected = row >= 0 ? identifiers.value(row) : identifiers.value(identifiers.size() - 1);
    m_localeWindow->window()->setWindowModality(Qt::WindowModal);
    m_localeWindow->window()->show();
    if (!selected.isEmpty())
        m_localeWindow->selectLocale(INLocales::sharedLocales().localeForIdentifier(selected));
}

// Stops at the first invalid row with an error and an empty map, which callers take as failure.
// Blank owner fields and blank payment types are left out without an error; taxes, units and
// currencies are checked.
QVariantMap INDBWizardController::databasePreferences(Error *error) const
{
    QVariantMap owner;
    for (QLineEdit *field : m_ui->owner->findChildren<QLineEdit *>()) {
        if (!field->text().trimmed().isEmpty())
            owner.insert(field->property(kOwnerKeyProperty).toString(), field->text().trimmed());
    }
    QVariantList taxes;
    for (int row = 0; row < m_ui->taxesTable->rowCount(); ++row) {
        const QString name = m_ui->taxesTable->item(row, 0) ? m_ui->taxesTable->item(row, 0)->text().trimmed() : QString();
        QString rate = m_ui->taxesTable->item(row, 1) ? m_ui->taxesTable->item(row, 1)->text().trimmed() : QString();
        // Accepts a percent sign and a decimal comma: "7,5 %" becomes "7.5 " here and "7.5" after
        // trimming.
        rate.remove(u'%').replace(u',', u'.');
        const Decimal value = Decimal::fromString(rate.trimmed());
        // Rows in the message count from 1, so the third row with a negative rate reports row 3.
        if (name.isEmpty() || value.isNaN() || value < Decimal(0)) {
            wizardError(error, localizedAppString(QStringLiteral("Each tax needs a name and a rate of 0 or more (row %1).")).arg(row + 1));
            return {};
        }
        QVariantMap tax { { QStringLiteral("name"), name }, { QStringLiteral("value"), value.toString() } };
        if (const QString taxName = m_ui->taxesTable->item(row, 0)->data(kTaxNameRole).toString(); !taxName.isEmpty())
            tax.insert(QStringLiteral("taxName"), taxName);
        taxes.append(tax);
    }
    QVariantList units;
    for (int row = 0; row < m_ui->unitsTable->rowCount(); ++row) {
        const QString name = m_ui->unitsTable->item(row, 0) ? m_ui->unitsTable->item(row, 0)->text().trimmed() : QString();
        if (name.isEmpty()) {
            wizardError(error, localizedAppString(QStringLiteral("Each unit needs a name (row %1).")).arg(row + 1));
            return {};
        }
        const auto *format = qobject_cast<QComboBox *>(m_ui->unitsTable->cellWidget(row, 1));
        // A row without its format pop-up falls back to 5, the first preset.
        units.append(QVariantMap { { QStringLiteral("displayString"), name },
                                   { QStringLiteral("formatterId"), format ? format->currentData().toInt() : 5 } });
    }
    QVariantList paymentTypes;
    for (int row = 0; row < m_ui->paymentTypesList->count(); ++row) {
        const QString name = m_ui->paymentTypesList->item(row)->text().trimmed();
        if (!name.isEmpty())
            paymentTypes.append(QVariantMap { { QStringLiteral("name"), name } });
    }
    const QStringList locales = localeIdentifiers();
    if (locales.isEmpty()) {
        wizardError(error, localizedAppString(QStringLiteral("The database needs at least one currency.")));
        return {};
    }
    return {
        { INDBDefaultContent::kStoreOwnerKey, owner },
        { INDBDefaultContent::kParametersKey, QVariantMap() },
        { INDBDefaultContent::kTaxesKey, taxes },
        { INDBDefaultContent::kDefaultTaxIndexKey, selectedRow(m_ui->taxesTable) },
        { INDBDefaultContent::kLocalesKey, QVariant(QVariantList(locales.cbegin(), locales.cend())) },
        { INDBDefaultContent::kDefaultLocaleIndexKey, selectedRow(m_ui->localesTable) },
        { INDBDefaultContent::kUnitsKey, units },
        { INDBDefaultContent::kDefaultUnitIndexKey, selectedRow(m_ui->unitsTable) },
        { INDBDefaultContent::kPaymentTypesKey, paymentTypes },
        { INDBDefaultContent::kDefaultPaymentTypeIndexKey, selectedRow(m_ui->paymentTypesList) },
        { INDBDefaultContent::kAddressFormatKey, m_addressFormat },
    };
}

void INDBWizardController::createDatabase()
{
    Error error;
    // Checked before the save panel so that no path is asked for input the wizard would refuse.
    if (databasePreferences(&error).isEmpty()) {
        showError(error);
        return;
    }
    FilePanelOptions options;
    options.title = localizedAppString(QStringLiteral("Save New Database"));
    options.allowedTypes = { INDBLocationCoordinator::kPackageExtension };
    options.packageTypes = options.allowedTypes;
    const QString company = m_ui->companyField->text().trimmed();
    // After an attempt, the earlier chosen name is proposed again instead of the company.
    const QString name = m_databaseFilename.isEmpty() ? company : m_databaseFilename;
    options.nameFieldValue = proposedFileName(name);
    // Not the folder the application was started from.
    options.directory = QDir::homePath();
    m_services.interface->fileDialogs->runSavePanel(m_window.get(), options, [this](int code, const QUrl &url) {
        if (code != 1 || url.isEmpty())
            return;
        QString path = url.toLocalFile();
        // A path the panel returns without the package extension gets it appended.
        if (QFileInfo(path).suffix() != INDBLocationCoordinator::kPackageExtension)
            path += QLatin1Char('.') + INDBLocationCoordinator::kPackageExtension;
        selectPage(m_ui->mTabView->count() - 1);
        // Made at the next turn, so that the window shows its progress first.
        QTimer::singleShot(0, this, [this, path] {
            Error error;
            // Only an error with a domain is shown; a failure that set none stays silent here.
            if (!createDatabaseAtPath(path, &error) && !error.domain().isEmpty())
                showError(error);
        });
    });
}

// Turns slashes and control characters into "-" and trims. A name whose UTF-8 bytes exceed 255
// less the extension's bytes with its dot is cut back at the last grapheme boundary that fits, so
// no character is split; "A/B" becomes "A-B" plus the extension. An empty or all-dot result is
// replaced by the default name.
QString INDBWizardController::proposedFileName(const QString &name)
{
    const QString extension = QLatin1Char('.') + INDBLocationCoordinator::kPackageExtension;
    QString base = name;
    for (QChar &c : base) {
        if (c == QLatin1Char('/') || c.category() == QChar::Other_Control)
            c = QLatin1Char('-');
    }
    base = base.trimmed();
    // A name the file system cannot hold would leave the save panel's button greyed out without a word:
    // the proposal is shortened, whole characters at a time, to what fits.
    const qsizetype room = kMaxFileNameBytes - extension.toUtf8().size();
    if (base.toUtf8().size() > room) {
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, base);
        qsizetype end = 0;
        // toNextBoundary gives -1 at the end of the text, which ends the loop with end at the last
        // boundary that fit.
        for (qsizetype next = characters.toNextBoundary(); next > 0; next = characters.toNextBoundary()) {
            if (base.left(next).toUtf8().size() > room)
                break;
            end = next;
        }
        base = base.left(end).trimmed();
    }
    if (base.isEmpty() || base.count(QLatin1Char('.')) == base.size())
        base = kDefaultDatabaseFilename;
    return base + extension;
}

bool INDBWizardController::createDatabaseAtPath(const QString &path, Error *error)
{
    Error preferencesError;
    // Gathered again, from the tables as they are when the deferred call runs.
    const QVariantMap preferences = databasePreferences(&preferencesError);
    if (preferences.isEmpty()) {
        if (error)
            *error = preferencesError;
        return false;
    }
    // A cleaned absolute path, so comparing it with open documents matches however the panel
    // spelled it.
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QFileInfo info(target);
    const QString name = info.completeBaseName();
    // Nothing is trashed before the place is known to be free for the new database.
    if (m_documents.workbenchForPath(target) || m_services.documentController->documentForPath(target))
        return wizardError(error, localizedAppString(QStringLiteral("“%1” is open. Close its window first, or choose "
                                                                    "another name.")).arg(name));
    if (!QFileInfo(info.absolutePath()).isDir() || !QFileInfo(info.absolutePath()).isWritable())
        return wizardError(error, localizedAppString(QStringLiteral("The database cannot be saved in “%1”: the folder "
                                                                    "cannot be written to.")).arg(info.absolutePath()));
    // isSymLink also catches a link whose target is gone, which exists() (following the link)
    // reports as missing.
    if (info.exists() || info.isSymLink()) {
        // Another process working on that database would lose it under its feet: the lock is held until
        // the package has gone to the Trash, so none can open it in between.
        std::unique_ptr<INDBDeviceLock> lock;
        // Only a package directory is locked; any other file in the way goes to the Trash without
        // a lock.
        if (info.isDir() && info.suffix() == INDBLocationCoordinator::kPackageExtension) {
            const INDBLocationCoordinator existing(target, SPUniqueIDGenerator::userDefaultsUniqueID(*m_services.defaults),
                                                   *m_services.fileSystem);
            lock = existing.lockDevice(error);
            // A lock that cannot be taken stops here with lockDevice's error, and nothing is
            // moved.
            if (!lock)
                return false;
        }
        QString trashed;
        if (!m_services.fileSystem->moveToTrash(target, &trashed, error))
            return false;
        WorkbenchLog::info(QStringLiteral("Moved to %1").arg(trashed));
    }
    // Stored before creating, so after a failure the save panel proposes the same name.
    m_databaseFilename = name;
    m_ui->mProgressIndicator->show();
    m_window->setEnabled(false);
    // Paints the shown progress indicator before the creation holds the thread, without taking
    // input the disabled window would act on.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    INDBDefaultContent content;
    const bool created = INDBCreator::createDatabaseAtPath(target, preferences, m_services.documentServices(), &content,
                                                           *m_services.documentController, *m_services.center, error);
    // Re-enabled on failure as well, so the user can correct the pages and try again.
    m_window->setEnabled(true);
    m_ui->mProgressIndicator->hide();
    if (!created)
        return false;
    m_window->hide();
    // An error of that open is reported by the opener; the database itself was made.
    if (m_open)
        m_open(target);
    return true;
}

void INDBWizardController::showError(const Error &error)
{
    // The alert runs modal over the wizard's window through ModalWait.
    ModalWait::runAlert(*m_services.interface->alerts, Alert::fromError(error), m_window.get());
}
