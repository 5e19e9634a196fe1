#include "Workbench/Settings/INPreferenceCurrenciesViewController.h"

#include "Additions/INLocales.h"
#include "Model/Entities/MOCurrency.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "ViewsAndControls/Formatters/INPriceFormatter.h"
#include "Workbench/Settings/INPreferenceMarkFormatter.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <memory>

namespace {

QList<MOCurrency *> allCurrencies(ManagedObjectContext &context)
{
    QList<MOCurrency *> currencies;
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
    QSet<QString> codes;
    for (const Locale *locale : INLocales::sharedLocales().availableLocales()) {
        if (!locale->currencyCode().isEmpty())
            codes.insert(locale->currencyCode());
    }
    if (ManagedObjectContext *context = managedObjectContext()) {
        for (const MOCurrency *other : allCurrencies(*context)) {
            if (other && other != currency && (!currency || other->code() != currency->code()))
                codes.remove(other->code());
        }
    }
    QStringList sorted(codes.begin(), codes.end());
    sorted.sort();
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
    currency->setCode(codes.first());
    const QList<const Locale *> locales = INLocales::sharedLocales().localesForCurrencyCode(codes.first());
    if (!locales.isEmpty())
        currency->setLocale(locales.first()->identifier());
    currency->setExchange(Decimal(1));
    return currency;
}

void INPreferenceCurrenciesViewController::refreshExchangeRates(std::function<void()> done)
{
    ManagedObjectContext *context = managedObjectContext();
    MOCurrency *base = context ? MOCurrency::defaultLocale(*context) : nullptr;
    if (!base) {
        showRefreshMessage(
            localizedAppString(QStringLiteral("There is no default currency to measure rates against.")));
        if (done)
            done();
        return;
    }
    m_fetcher.setBase(base->code());
    showRefreshMessage(localizedAppString(QStringLiteral("Fetching rates...")));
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
        QPointer<ManagedObjectContext> held(context);
        m_fetcher.fetch(
            code,
            [self, round, held, currency, code](const std::optional<Decimal> &rate, bool success, const QString &why) {
                if (!self || !held)
                    return;
                if (success && rate && !currency->isDeleted()) {
                    if (currency->exchange() != *rate)
                        currency->setExchange(*rate);
                    ++round->updated;
                } else if (!success) {
                    round->failures.append(QStringLiteral("%1: %2").arg(code, why));
                }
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
    m_fetcher.setProgressIndicator(progress);
    row->addWidget(refresh);
    row->addWidget(progress);
    row->addStretch(1);
    form->addRow(row);
    connect(refresh, &QPushButton::clicked, this, [this] { refreshExchangeRates(); });
    connect(&m_fetcher, &INCurrencyFetcher::activeChanged, refresh,
            [refresh](bool active) { refresh->setEnabled(!active); });
    m_messageLabel = new QLabel;
    m_messageLabel->setObjectName(QStringLiteral("refreshMessageLabel"));
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setHidden(m_refreshMessage.isEmpty());
    m_messageLabel->setText(m_refreshMessage);
    form->addRow(m_messageLabel);
}
