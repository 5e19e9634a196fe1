/*
 * Builds the currency sheet. The constructor fills one model with a row per currency from
 * availableCurrencies and shows it through a case-insensitive filter proxy; each row keeps its
 * Locale pointer under kLocaleRole. When the current currency changes, the formats model is
 * rebuilt with the locales for that code, sorted by label, and the first one is selected. Adding
 * and cancelling both hide the dialog before calling the delegate. The dialog is owned here and
 * deleted in the destructor, while the Locale pointers come from INLocales::sharedLocales() and
 * are never deleted here.
 */
#include "Workbench/Wizard/INLocaleWindowController.h"

#include "Additions/INLocales.h"
#include "Additions/LocaleAdditions.h"
#include "Platform/Foundation/StringTables.h"
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"

#include "ui_LocalesWindow.h"

#include <QDialog>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

#include <algorithm>

namespace {

// Both models store a row's Locale as a const void* under this role, and every reader casts it
// back, so each row must carry it.
constexpr int kLocaleRole = Qt::UserRole + 1;

// Serves as both the label and the sort key of the format rows, e.g. "French (Canada)", or just
// the language when the locale names no country.
QString languageAndCountry(const Locale &locale)
{
    const QString country = LocaleAdditions::countryName(locale);
    const QString language = LocaleAdditions::langName(locale);
    return country.isEmpty() ? language : QStringLiteral("%1 (%2)").arg(language, country);
}

} // namespace

// The function-local static is built on the first call and then shared by every caller.
const QStringList &INLocaleWindowController::featuredCurrencyCodes()
{
    static const QStringList codes { QStringLiteral("USD"), QStringLiteral("EUR"), QStringLiteral("CAD"),
                                     QStringLiteral("AUD") };
    return codes;
}

INLocaleWindowController::INLocaleWindowController(Delegate delegate, QWidget *parent)
    : m_delegate(std::move(delegate))
    , m_ui(std::make_unique<Ui::LocalesWindow>())
    , m_window(new QDialog(parent))
    , m_currencies(std::make_unique<QStandardItemModel>())
    , m_filteredCurrencies(std::make_unique<QSortFilterProxyModel>())
    , m_formats(std::make_unique<QStandardItemModel>())
{
    // The widgets must exist before they are localized and the Ok button is relabelled, so setupUi
    // comes first.
    m_ui->setupUi(m_window);
    InterfaceLocalizer().localize(m_window);
    m_ui->buttons->button(QDialogButtonBox::Ok)->setText(localizedAppString(QStringLiteral("Add")));
    // Each row reads as the code, a dash and the currency's name, e.g. "USD – " followed by that
    // name.
    for (const Locale *locale : availableCurrencies()) {
        auto *item = new QStandardItem(
            QStringLiteral("%1 – %2").arg(locale->currencyCode(), LocaleAdditions::currencyName(*locale)));
        item->setData(QVariant::fromValue(static_cast<const void *>(locale)), kLocaleRole);
        item->setEditable(false);
        m_currencies->appendRow(item);
    }
    m_filteredCurrencies->setSourceModel(m_currencies.get());
    m_filteredCurrencies->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_ui->mCurrenciesTableView->setModel(m_filteredCurrencies.get());
    m_ui->mCurrencyFormatsTableView->setModel(m_formats.get());
    // The field's textChanged calls setFilter, whose own guard keeps it from setting the same text
    // back into the field.
    connect(m_ui->filterField, &QLineEdit::textChanged, this, &INLocaleWindowController::setFilter);
    connect(m_ui->mCurrenciesTableView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { refreshCurrencyFormats(); });
    // Activating a format row adds it directly, the same as pressing Add.
    connect(m_ui->mCurrencyFormatsTableView, &QListView::activated, this, [this] { addSelectedCurrency(); });
    connect(m_ui->buttons, &QDialogButtonBox::accepted, this, &INLocaleWindowController::addSelectedCurrency);
    connect(m_ui->buttons, &QDialogButtonBox::rejected, this, &INLocaleWindowController::cancelAddCurrency);
}

INLocaleWindowController::~INLocaleWindowController()
{
    delete m_window;
}

QDialog *INLocaleWindowController::window() const
{
    return m_window;
}

// The cache counts as built only when it is non-empty, so if no locale has a currency code the
// list is rebuilt on every call.
const QList<const Locale *> &INLocaleWindowController::availableCurrencies()
{
    if (!m_availableCurrencies.isEmpty())
        return m_availableCurrencies;
    QHash<QString, const Locale *> byCode;
    for (const Locale *locale : INLocales::sharedLocales().availableLocales()) {
        const QString &code = locale->currencyCode();
        // One locale per currency; of those sharing a code the one with the smallest identifier, so the
        // list is the same every time.
        if (!code.isEmpty() && (!byCode.contains(code) || locale->identifier() < byCode.value(code)->identifier()))
            byCode.insert(code, locale);
    }
    // QHash gives no stable order, so the values are sorted by code next.
    m_availableCurrencies = byCode.values();
    std::sort(m_availableCurrencies.begin(), m_availableCurrencies.end(),
              [](const Locale *a, const Locale *b) { return a->currencyCode() < b->currencyCode(); });
    const QStringList &featured = featuredCurrencyCodes();
    // Walking the featured codes backwards and prepending each one leaves them in their listed
    // order: after AUD, CAD, EUR and USD are prepended, the list starts USD, EUR, CAD, AUD. A
    // featured code with no locale is skipped.
    for (auto code = featured.crbegin(); code != featured.crend(); ++code) {
        const auto found = std::find_if(m_availableCurrencies.begin(), m_availableCurrencies.end(),
                                        [&](const Locale *locale) { return locale->currencyCode() == *code; });
        if (found != m_availableCurrencies.end()) {
            const Locale *locale = *found;
            m_availableCurrencies.erase(found);
            m_availableCurrencies.prepend(locale);
        }
    }
    return m_availableCurrencies;
}

const Locale *INLocaleWindowController::selectedCurrency() const
{
    const QModelIndex current = m_ui->mCurrenciesTableView->currentIndex();
    // Null when the list has no current row.
    return current.isValid() ? static_cast<const Locale *>(current.data(kLocaleRole).value<const void *>()) : nullptr;
}

const Locale *INLocaleWindowController::selectedFormat() const
{
    const QModelIndex current = m_ui->mCurrencyFormatsTableView->currentIndex();
    return current.isValid() ? static_cast<const Locale *>(current.data(kLocaleRole).value<const void *>()) : nullptr;
}

void INLocaleWindowController::setFilter(const QString &text)
{
    // Checking the text first lets callers such as selectLocale clear the field without looping
    // back through textChanged.
    if (m_ui->filterField->text() != text)
        m_ui->filterField->setText(text);
    m_filteredCurrencies->setFilterFixedString(text);
}

void INLocaleWindowController::refreshCurrencyFormats()
{
    // Both lists are cleared before the early return, so with no currency selected the formats
    // list ends up empty.
    m_formats->clear();
    m_currencyFormats.clear();
    const Locale *currency = selectedCurrency();
    if (!currency)
        return;
    m_currencyFormats = INLocales::sharedLocales().localesForCurrencyCode(currency->currencyCode());
    std::sort(m_currencyFormats.begin(), m_currencyFormats.end(),
              [](const Locale *a, const Locale *b) { return languageAndCountry(*a) < languageAndCountry(*b); });
    for (const Locale *locale : std::as_const(m_currencyFormats)) {
        auto *item = new QStandardItem(
            QStringLiteral("%1   %2").arg(languageAndCountry(*locale), LocaleAdditions::currencyPreview(*locale)));
        item->setData(QVariant::fromValue(static_cast<const void *>(locale)), kLocaleRole);
        item->setEditable(false);
        m_formats->appendRow(item);
    }
    // Selecting the first format right away gives addSelectedCurrency a target without another
    // click.
    if (m_formats->rowCount() > 0)
        m_ui->mCurrencyFormatsTableView->setCurrentIndex(m_formats->index(0, 0));
}

void INLocaleWindowController::selectLocale(const Locale &locale)
{
    // Clearing the filter first puts the currency's row back in the proxy, so the search below can
    // find it; if no row matches, the current row stays as it was.
    setFilter({});
    for (int row = m_filteredCurrencies->rowCount() - 1; row >= 0; --row) {
        const QModelIndex index = m_filteredCurrencies->index(row, 0);
        const auto *candidate = static_cast<const Locale *>(index.data(kLocaleRole).value<const void *>());
        if (candidate->currencyCode() == locale.currencyCode()) {
            m_ui->mCurrenciesTableView->setCurrentIndex(index);
            m_ui->mCurrenciesTableView->scrollTo(index);
            break;
        }
    }
    // Called directly because setCurrentIndex sends no currentChanged when the row was already
    // current, and the formats would then stay stale.
    refreshCurrencyFormats();
    // If the locale is not among the formats, the first format stays selected.
    selectFormat(locale);
}

void INLocaleWindowController::selectFormat(const Locale &locale)
{
    for (int row = 0; row < m_formats->rowCount(); ++row) {
        const QModelIndex index = m_formats->index(row, 0);
        const auto *candidate = static_cast<const Locale *>(index.data(kLocaleRole).value<const void *>());
        if (candidate->identifier() == locale.identifier()) {
            m_ui->mCurrencyFormatsTableView->setCurrentIndex(index);
            m_ui->mCurrencyFormatsTableView->scrollTo(index);
            return;
        }
    }
}

void INLocaleWindowController::addSelectedCurrency()
{
    // With no format selected nothing happens and the dialog stays open.
    const Locale *format = selectedFormat();
    if (!format)
        return;
    // The dialog is already hidden by the time the delegate runs.
    m_window->hide();
    if (m_delegate.addLocaleFromLocaleWindow)
        m_delegate.addLocaleFromLocaleWindow(*format);
}

void INLocaleWindowController::cancelAddCurrency()
{
    m_window->hide();
    if (m_delegate.localeWindowDidCanceled)
        m_delegate.localeWindowDidCanceled();
}
