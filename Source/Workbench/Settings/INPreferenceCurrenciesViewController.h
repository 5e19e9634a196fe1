// The settings page of currencies: add a currency (the first code no other currency has, USD, EUR and
// CAD offered first), its code (fixed once documents, payments or items use it: the code menu then says
// "In use"), its display format (a locale using the code), its exchange rate against the default
// currency, the default, delete (refused while in use), and refreshing every rate from the rate service
// whose address the user sets here. A rate that cannot be fetched stays as it was, and the page says
// why. Main thread only.
#pragma once

#include "Workbench/Settings/INCurrencyFetcher.h"
#include "Workbench/Settings/INPreferenceListViewController.h"

#include <QPointer>

class Locale;
class MOCurrency;
class QComboBox;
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
    // The display formats of a code: the locales using it, one per distinct preview ("Germany
    // (1.234,56 €)"); the current locale first when it uses the code, then those of the code's country,
    // then by identifier.
    static QList<const Locale *> availableFormats(const QString &code);
    // Gives the currency another code (and the first format of it), as the code menu does: one undo
    // step; nothing when the code is its own or the currency is in use.
    bool changeCode(MOCurrency *currency, const QString &code);
    // Fetches every currency's rate against the default currency; `done` hears when all have answered.
    void refreshExchangeRates(std::function<void()> done = {});
    // What the last refresh came to, in words.
    const QString &refreshMessage() const { return m_refreshMessage; }

protected:
    void setupHeader(QFormLayout *form) override;
    QWidget *loadView() override;

private:
    void showRefreshMessage(const QString &message);
    MOCurrency *selectedCurrency() const;
    bool isInUse(MOCurrency &currency) const;
    // Fills the code and format menus for the selected currency.
    void refreshCodeMenus();

    INCurrencyFetcher m_fetcher;
    QString m_refreshMessage;
    QPointer<QLabel> m_messageLabel;
    QPointer<QLineEdit> m_addressField;
    QPointer<QComboBox> m_codeMenu;
    QPointer<QComboBox> m_formatMenu;
};
