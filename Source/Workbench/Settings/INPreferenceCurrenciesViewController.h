// The settings page of currencies: add a currency (the first code no other currency has, USD, EUR and
// CAD offered first), its code and exchange rate against the default currency, the default, delete
// (refused while documents, payments or items use it), and refreshing every rate from the rate service
// whose address the user sets here. A rate that cannot be fetched stays as it was, and the page says
// why. Main thread only.
#pragma once

#include "Workbench/Settings/INCurrencyFetcher.h"
#include "Workbench/Settings/INPreferenceListViewController.h"

#include <QPointer>

class MOCurrency;
class QLabel;
class QLineEdit;
class QProgressBar;

class INPreferenceCurrenciesViewController : public INPreferenceListViewController
{
    Q_OBJECT

public:
    INPreferenceCurrenciesViewController(INWorkbench *workbench, const QString &nibName, QObject *parent = nullptr);

    INCurrencyFetcher &fetcher() { return m_fetcher; }
    // The codes offered for a currency: every locale's currency code but those of the database's other
    // currencies, sorted, with USD, EUR and CAD first (when offered).
    QStringList offeredCodes(const MOCurrency *currency) const;
    MOCurrency *addCurrency();
    // Fetches every currency's rate against the default currency; `done` hears when all have answered.
    void refreshExchangeRates(std::function<void()> done = {});
    // What the last refresh came to, in words.
    const QString &refreshMessage() const { return m_refreshMessage; }

protected:
    void setupHeader(QFormLayout *form) override;

private:
    void showRefreshMessage(const QString &message);

    INCurrencyFetcher m_fetcher;
    QString m_refreshMessage;
    QPointer<QLabel> m_messageLabel;
    QPointer<QLineEdit> m_addressField;
};
