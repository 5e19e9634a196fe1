// The sheet on which the new-database wizard adds a currency ("LocalesWindow"): one entry per currency
// (USD, EUR, CAD, AUD first, then the others by code) and, for the chosen currency, the locales that
// write its amounts, each with a sample. Adding hands the chosen locale to the delegate; cancelling tells
// it so. Main thread only.
#pragma once

#include "Platform/Foundation/Locale.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>

class QDialog;
class QSortFilterProxyModel;
class QStandardItemModel;
class QWidget;
namespace Ui {
class LocalesWindow;
}

class INLocaleWindowController : public QObject
{
    Q_OBJECT

public:
    struct Delegate
    {
        std::function<void(const Locale &locale)> addLocaleFromLocaleWindow;
        std::function<void()> localeWindowDidCanceled;
    };

    explicit INLocaleWindowController(Delegate delegate, QWidget *parent = nullptr);
    ~INLocaleWindowController() override;

    QDialog *window() const;

    // One locale per currency code: featured currencies first, then by code. Built on first use.
    const QList<const Locale *> &availableCurrencies();
    // The locales that write the selected currency's amounts.
    const QList<const Locale *> &currencyFormats() const { return m_currencyFormats; }

    // Clears the filter, selects the locale's currency and then the locale among its formats.
    void selectLocale(const Locale &locale);
    // The currency selected in the list, or null.
    const Locale *selectedCurrency() const;
    const Locale *selectedFormat() const;
    void selectFormat(const Locale &locale);
    void setFilter(const QString &text);

    void addSelectedCurrency();
    void cancelAddCurrency();

    // The codes of the currencies shown first, in that order.
    static const QStringList &featuredCurrencyCodes();

private:
    void refreshCurrencyFormats();

    Delegate m_delegate;
    std::unique_ptr<Ui::LocalesWindow> m_ui;
    QDialog *m_window;
    std::unique_ptr<QStandardItemModel> m_currencies;
    std::unique_ptr<QSortFilterProxyModel> m_filteredCurrencies;
    std::unique_ptr<QStandardItemModel> m_formats;
    QList<const Locale *> m_availableCurrencies;
    QList<const Locale *> m_currencyFormats;
};
