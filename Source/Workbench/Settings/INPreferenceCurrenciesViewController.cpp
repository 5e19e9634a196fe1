/*
 * Builds the currencies settings page as a one-section list controller, with code and format combo
 * boxes inserted above the section's editor rows. The menus follow the selected currency. They
 * also refresh on context changes, because an undo or a new use of a currency changes what they
 * may offer. refreshExchangeRates() asks INCurrencyFetcher for each currency's rate against the
 * default currency, using a Round shared by the callbacks. The last callback to answer commits the
 * changes and reports which rates were left as they were. The header holds the rate service
 * address, which is kept in the user defaults, along with the refresh button, a progress bar and a
 * message label.
 */
#include "Workbench/Settings/INPreferenceCurrenciesViewController.h"

#include "Additions/INLocales.h"
#include "Additions/LocaleAdditions.h"
#include "Model/Entities/MOCurrency.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ContextChanges.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Undo/UndoManager.h"
#include "ViewsAndControls/Bindings/Binder.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "ViewsAndControls/Formatters/INPriceFormatter.h"
#include "Workbench/Settings/INPreferenceDeletion.h"
#include "Workbench/Settings/INPreferenceMarkFormatter.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QStandardItemModel>

#include <algorithm>
#include <memory>

namespace {

QList<MOCurrency *> allCurrencies(ManagedObjectContext &context)
{
    QList<MOCurrency *> currencies;
    // dynamic_cast yields null for any fetched object that is not an MOCurrency.
    for (ManagedObject *object :
         context.executeFetchRequest(FetchRequest(QString::fromLatin1(MOCurrency::kEntityName))))
        currencies.append(dynamic_cast<MOCurrency *>(object));
    return currencies;
}

} // namespace

INPreferenceCurrenciesViewController::INPreferenceCurrenciesViewController(INWorkbench *workbench,
                                                                           const QString &nibName, QObject *parent)
    : INPreferenceListViewController(workbench, nibName, parent)
{
    setDescription(QStringLiteral("The currencies documents are written in. A rate is how many units of the "
                                  "currency equal one unit of the default currency."));
    // The column and the Rate field share one formatter, which allows 0 to 6 fraction digits.
    auto rates = std::make_shared<INPriceFormatter>();
    rates->setFractionDigits(0, 6);
    INPreferenceListConfiguration list;
    list.title = QStringLiteral("Currencies");
    list.entityName = QString::fromLatin1(MOCurrency::kEntityName);
    list.columns
        = { ArrangedColumn(QStringLiteral("code"), QStringLiteral("code"), QStringLiteral("Code")),
            ArrangedColumn(QStringLiteral("name"), QStringLiteral("name"), QStringLiteral("Name")),
            ArrangedColumn(QStringLiteral("exchange"), QStringLiteral("exchange"), QStringLiteral("Rate"), rates),
            ArrangedColumn(QStringLiteral("isDefault"), QStringLiteral("isDefault"), QStringLiteral("Default"),
                           std::make_shared<INPreferenceMarkFormatter>(QStringLiteral("Default"))) };
    list.sortDescriptors = { SortDescriptor(QStringLiteral("code")) };
    // addCurrency() answers null when there is no context or no code is left, so nothing is
    // inserted.
    list.insert = [this](ManagedObjectContext &) -> ManagedObject * { return addCurrency(); };
    INPreferenceField rate { QStringLiteral("exchange"), QStringLiteral("Rate") };
    rate.formatter = rates;
    list.fields = { rate, { QStringLiteral("isDefault"), QStringLiteral("Default"), INPreferenceField::Kind::Check } };
    addSection(std::move(list));
    if (workbench)
        m_fetcher.setServiceAddress(workbench->userDefaults().value(INCurrencyFetcher::kServiceAddressKey).toString());
}

QStringList INPreferenceCurrenciesViewController::offeredCodes(const MOCurrency *currency) const
{
    // Every currency code of the available locales, each counted once.
    QSet<QString> codes;
    for (const Locale *locale : INLocales::sharedLocales().availableLocales()) {
        if (!locale->currencyCode().isEmpty())
            codes.insert(locale->currencyCode());
    }
    if (ManagedObjectContext *context = managedObjectContext()) {
        for (const MOCurrency *other : allCurrencies(*context)) {
            // Codes taken by other currencies are removed, but the given currency keeps its own;
            // for example, with EUR and USD stored and EUR given, USD goes and EUR stays.
            if (other && other != currency && (!currency || other->code() != currency->code()))
                codes.remove(other->code());
        }
    }
    QStringList sorted(codes.begin(), codes.end());
    sorted.sort();
    // Each of these codes that is present is moved to the front in turn, so the list begins USD,
    // EUR, CAD, followed by the rest alphabetically.
    for (const char *first : { "CAD", "EUR", "USD" }) {
        if (sorted.removeOne(QString::fromLatin1(first)))
            sorted.prepend(QString::fromLatin1(first));
    }
    return sorted;
}

MOCurrency *INPreferenceCurrenciesViewController::addCurrency()
{
    ManagedObjectContext *context = managedObjectContext();
    const QStringList codes = offeredCodes(nullptr);
    if (!context || codes.isEmpty())
        return nullptr;
    auto *currency = context->insertNewObject<MOCurrency>(QString::fromLatin1(MOCurrency::kEntityName));
    // The new currency takes the first code not yet in use, its best format and a rate of 1.
    currency->setCode(codes.first());
    const QList<const Locale *> locales = availableFormats(codes.first());
    if (!locales.isEmpty())
        currency->setLocale(locales.first()->identifier());
    currency->setExchange(Decimal(1));
    return currency;
}

QList<const Locale *> INPreferenceCurrenciesViewController::availableFormats(const QString &code)
{
    QList<const Locale *> locales = INLocales::sharedLocales().localesForCurrencyCode(code);
    const QString current = Locale::current().identifier();
    // ISO codes begin with their country's code ("CHF": CH).
    const QString country = code.left(2);
    const auto rank = [&](const Locale *locale) {
        // Rank 0 is the user's current locale, 1 is a locale of the code's country, for example CH
        // for "CHF", and 2 is any other; ties are ordered by identifier.
        return locale->identifier() == current ? 0 : locale->countryCode() == country ? 1 : 2;
    };
    std::sort(locales.begin(), locales.end(), [&](const Locale *a, const Locale *b) {
        return std::pair(rank(a), a->identifier()) < std::pair(rank(b), b->identifier());
    });
    QSet<QString> previews;
    QList<const Locale *> formats;
    // Only the first locale for each distinct preview is kept, so the best-ranked one stands for
    // it.
    for (const Locale *locale : std::as_const(locales)) {
        const QString preview = LocaleAdditions::currencyPreviewWithCountry(*locale);
        if (!previews.contains(preview)) {
            previews.insert(preview);
            formats.append(locale);
        }
    }
    return formats;
}

bool INPreferenceCurrenciesViewController::changeCode(MOCurrency *currency, const QString &code)
{
    ManagedObjectContext *context = managedObjectContext();
    // Unchanged, empty or in-use codes are refused.
    if (!context || !currency || code.isEmpty() || currency->code() == code || isInUse(*currency))
        return false;
    const QList<const Locale *> formats = availableFormats(code);
    UndoManager *undo = context->undoManager();
    // The code and its new format form one undo step, named "Currency Code".
    if (undo)
        undo->beginUndoGrouping();
    currency->setCode(code);
    if (!formats.isEmpty())
        currency->setLocale(formats.first()->identifier());
    if (undo) {
        undo->setActionName(localizedAppString(QStringLiteral("Currency Code")));
        undo->endUndoGrouping();
    }
    // Processing the pending changes here delivers objectsDidChange now rather than later.
    context->processPendingChanges();
    return true;
}

bool INPreferenceCurrenciesViewController::isInUse(MOCurrency &currency) const
{
    ManagedObjectContext *context = managedObjectContext();
    // Counted by the store: a currency of thousands of documents is not read whole to say so.
    return context && INPreferenceDeletion::usageCount(*context, currency) > 0;
}

MOCurrency *INPreferenceCurrenciesViewController::selectedCurrency() const
{
    INPreferenceListSection *list = section(0);
    return list ? dynamic_cast<MOCurrency *>(list->selectedObject()) : nullptr;
}

QWidget *INPreferenceCurrenciesViewController::loadView()
{
    QWidget *view = INPreferenceListViewController::loadView();
    auto *codeMenu = new QComboBox;
    codeMenu->setObjectName(QStringLiteral("codeMenu"));
    auto *formatMenu = new QComboBox;
    formatMenu->setObjectName(QStringLiteral("formatMenu"));
    m_codeMenu = codeMenu;
    m_formatMenu = formatMenu;
    // The two menus become the first editor rows of the only section.
    section(0)->insertEditorRow(0, QStringLiteral("Code"), codeMenu);
    section(0)->insertEditorRow(1, QStringLiteral("Format"), formatMenu);
    connect(codeMenu, &QComboBox::activated, this, [this, codeMenu](int index) {
        // The menus are rebuilt even when changeCode() refuses, which shows the stored code again.
        changeCode(selectedCurrency(), codeMenu->itemText(index));
        refreshCodeMenus();
    });
    connect(formatMenu, &QComboBox::activated, this, [this, formatMenu](int index) {
        if (MOCurrency *currency = selectedCurrency())
            Binder::writeEdit(currency, QStringLiteral("locale"), formatMenu->itemData(index),
                              localizedAppString(QStringLiteral("Currency Format")));
    });
    connect(section(0), &INPreferenceListSection::selectedObjectChanged, this, &INPreferenceCurrenciesViewController::refreshCodeMenus);
    // An undo, or a document taking the currency into use, changes what the menus offer.
    if (ManagedObjectContext *context = managedObjectContext())
        connect(context, &ManagedObjectContext::objectsDidChange, this, [this](const ObjectsChange &change) {
            MOCurrency *currency = selectedCurrency();
            // Refreshes when the selected currency is updated or when anything is inserted or
            // deleted, since either can change the taken codes or whether the currency is in use.
            if (currency && (change.updated.contains(currency) || !change.inserted.isEmpty() || !change.deleted.isEmpty()))
                refreshCodeMenus();
        });
    refreshCodeMenus();
    return view;
}

void INPreferenceCurrenciesViewController::refreshCodeMenus()
{
    // Before loadView() there are no menus to fill.
    if (!m_codeMenu || !m_formatMenu)
        return;
    MOCurrency *currency = selectedCurrency();
    m_codeMenu->clear();
    m_formatMenu->clear();
    m_codeMenu->setEnabled(currency != nullptr);
    m_formatMenu->setEnabled(currency != nullptr);
    if (!currency)
        return;
    // An in-use currency shows a disabled "In use" entry and its own code, with the code selected.
    if (isInUse(*currency)) {
        // Documents, payments and items are written in this code: it can no longer change.
        m_codeMenu->addItem(QStringLiteral("In use"));
        auto *menuModel = qobject_cast<QStandardItemModel *>(m_codeMenu->model());
        menuModel->item(0)->setEnabled(false);
        m_codeMenu->addItem(currency->code());
        m_codeMenu->setCurrentIndex(1);
    } else {
        m_codeMenu->addItems(offeredCodes(currency));
        // If the currency's code is not among those offered, findText returns -1 and no item is
        // selected.
        m_codeMenu->setCurrentIndex(m_codeMenu->findText(currency->code()));
    }
    for (const Locale *locale : availableFormats(currency->code()))
        m_formatMenu->addItem(LocaleAdditions::currencyPreviewWithCountry(*locale), locale->identifier());
    // A format stored by an earlier version may be one the menu left out as a duplicate: keep it shown.
    int shown = m_formatMenu->findData(currency->locale());
    if (shown < 0 && !currency->locale().isEmpty()) {
        m_formatMenu->addItem(LocaleAdditions::currencyPreviewWithCountry(
                                  INLocales::sharedLocales().localeForIdentifier(currency->locale())),
                              currency->locale());
        shown = m_formatMenu->count() - 1;
    }
    // shown stays -1, selecting nothing, when no format matches and no locale is stored.
    m_formatMenu->setCurrentIndex(shown);
}

void INPreferenceCurrenciesViewController::refreshExchangeRates(std::function<void()> done)
{
    ManagedObjectContext *context = managedObjectContext();
    // The currency given by MOCurrency::defaultLocale is the base the rates are measured against.
    MOCurrency *base = context ? MOCurrency::defaultLocale(*context) : nullptr;
    if (!base) {
        showRefreshMessage(
            localizedAppString(QStringLiteral("There is no default currency to measure rates against.")));
        // done is called even when no fetch starts.
        if (done)
            done();
        return;
    }
    m_fetcher.setBase(base->code());
    showRefreshMessage(localizedAppString(QStringLiteral("Fetching rates...")));
    // Shared by every callback: pending counts down the answers still due, and failures collects
    // "CODE: reason" entries.
    struct Round
    {
        int pending = 0;
        QStringList failures;
        int updated = 0;
        std::function<void()> done;
    };
    auto round = std::make_shared<Round>();
    round->done = std::move(done);
    const QList<MOCurrency *> currencies = allCurrencies(*context);
    round->pending = int(currencies.size());
    QPointer<INPreferenceCurrenciesViewController> self(this);
    for (MOCurrency *currency : currencies) {
        const QString code = currency->code();
        // QPointer reveals whether the context was destroyed before the answer came.
        QPointer<ManagedObjectContext> held(context);
        m_fetcher.fetch(
            code,
            [self, round, held, currency, code](const std::optional<Decimal> &rate, bool success, const QString &why) {
                // If the page or the context is gone, the callback does nothing, and it does not
                // count down either.
                if (!self || !held)
                    return;
                // A success without a rate, or one for a deleted currency, counts as neither
                // updated nor failed.
                if (success && rate && !currency->isDeleted()) {
                    // The rate is written only when it differs, so an unchanged rate causes no
                    // change.
                    if (currency->exchange() != *rate)
                        currency->setExchange(*rate);
                    ++round->updated;
                } else if (!success) {
                    round->failures.append(QStringLiteral("%1: %2").arg(code, why));
                }
                // For example, with three currencies pending goes 3, 2, 1, 0, and only the third
                // answer commits and reports.
                if (--round->pending > 0)
                    return;
                held->processPendingChanges();
                self->showRefreshMessage(
                    round->failures.isEmpty()
                        ? localizedAppString(QStringLiteral("The rates are up to date."))
                        : localizedAppString(QStringLiteral("These rates were left as they were: %@"))
                              .replace(QStringLiteral("%@"), round->failures.join(QStringLiteral("; "))));
                if (round->done)
                    round->done();
            });
    }
}

void INPreferenceCurrenciesViewController::showRefreshMessage(const QString &message)
{
    // The message is kept so that a header built later shows it too.
    m_refreshMessage = message;
    if (m_messageLabel) {
        m_messageLabel->setText(message);
        m_messageLabel->setHidden(message.isEmpty());
    }
}

void INPreferenceCurrenciesViewController::setupHeader(QFormLayout *form)
{
    m_addressField = new QLineEdit(m_fetcher.serviceAddress());
    m_addressField->setObjectName(QStringLiteral("rateServiceAddressField"));
    m_addressField->setPlaceholderText(QStringLiteral("https://rates.example.com"));
    auto *label = new QLabel(localizedAppString(QStringLiteral("Rate service:")));
    label->setBuddy(m_addressField);
    form->addRow(label, m_addressField);
    connect(m_addressField, &QLineEdit::editingFinished, this, [this] {
        // The address is trimmed, handed to the fetcher and saved for later sessions.
        const QString address = m_addressField->text().trimmed();
        m_fetcher.setServiceAddress(address);
        if (workbench())
            workbench()->userDefaults().setValue(address, INCurrencyFetcher::kServiceAddressKey);
    });
    auto *row = new QHBoxLayout;
    auto *refresh = new QPushButton(localizedAppString(QStringLiteral("Update Rates")));
    refresh->setObjectName(QStringLiteral("refreshRatesButton"));
    auto *progress = new QProgressBar;
    progress->setMaximumWidth(120);
    progress->setTextVisible(false);
    // The fetcher drives this progress bar during its fetches.
    m_fetcher.setProgressIndicator(progress);
    row->addWidget(refresh);
    row->addWidget(progress);
    row->addStretch(1);
    form->addRow(row);
    connect(refresh, &QPushButton::clicked, this, [this] { refreshExchangeRates(); });
    // The button is disabled while the fetcher is active; with the button as context, the
    // connection ends when the button is destroyed.
    connect(&m_fetcher, &INCurrencyFetcher::activeChanged, refresh,
            [refresh](bool active) { refresh->setEnabled(!active); });
    m_messageLabel = new QLabel;
    m_messageLabel->setObjectName(QStringLiteral("refreshMessageLabel"));
    m_messageLabel->setWordWrap(true);
    // A message from a refresh run before the header existed shows at once.
    m_messageLabel->setHidden(m_refreshMessage.isEmpty());
    m_messageLabel->setText(m_refreshMessage);
    form->addRow(m_messageLabel);
}
