// The new-database wizard ("DBWizard"): pages for the owner (filled in by hand or from a contact card),
// the taxes (from a region's country, or by hand), the units, the payment types and, last, the
// currencies with their formats (added through the locale chooser); the selected row of each list is
// its default. Finishing asks where to save the package, makes the database with these preferences and
// opens it. A database that is open is never replaced, and the place is checked before anything there
// goes to the Trash. One wizard for the application, reset each time it runs. Main thread only.
#pragma once

#include "Platform/Core/Error.h"
#include "Platform/Foundation/Locale.h"
#include "Workbench/Application/INApplicationServices.h"

#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

class INApplicationDocuments;
class INLocaleWindowController;
class QDialog;
namespace Ui {
class DBWizard;
}

class INDBWizardController : public QObject
{
    Q_OBJECT

public:
    // Opens the new package for the user; false when it could not be opened (already reported).
    using DatabaseOpener = std::function<bool(const QString &packagePath)>;

    static const QString kLastPageIdentifier; // "currency"

    INDBWizardController(const INApplicationServices &services, INApplicationDocuments &documents,
                         DatabaseOpener open, QObject *parent = nullptr);
    ~INDBWizardController() override;

    QDialog *window() const;
    Ui::DBWizard &ui() const { return *m_ui; }

    // Resets the pages to their defaults and shows the window on the first page.
    void runWizard();
    // The defaults: no owner, no taxes, the current locale, the units "pc" and "h", the payment types
    // "Bank", "Cash" and "PayPal".
    void setupDefaults();

    int currentPage() const;
    void selectPage(int index);
    bool isFirstTabSelected() const;
    bool isLastTabSelected() const;
    void nextButtonClicked();
    void backButtonClicked();

    // The owner's values from the first card of a ".vcf" file; false (the error shown) when it has none.
    bool fillOwnerFromCardAtPath(const QString &path);
    void chooseOwnerCard();

    // The tax regions and the countries of the selected one; choosing a country fills in its taxes, and
    // sets the currency with its number and date formats and the address format to the country's.
    void selectRegion(int index);
    void selectTaxArea(int index);
    // The address format of the new database's addresses (the last chosen country's).
    QString addressFormat() const;
    void addTax(const QString &name = {}, const QString &rate = {});
    void addUnit(const QString &displayString = {}, int formatterId = 5);
    void addPaymentType(const QString &name = {});

    // Adds the locale, replacing the one of the same currency (the last such) when there is one.
    void addLocale(const Locale &locale);
    QStringList localeIdentifiers() const;
    void showLocalesWindow();
    INLocaleWindowController *localeWindowController() const { return m_localeWindow.get(); }

    // The preferences of the new database (see INDBDefaultContent); empty and *error when a page holds
    // something that cannot be used (a tax without name or rate, a unit without name, no currency).
    QVariantMap databasePreferences(Error *error = nullptr) const;

    // Asks where to save, then makes the database there at the next turn of the event loop.
    void createDatabase();
    // The package name the save panel proposes for the company's name: separators taken out, shortened
    // to a name the file system takes, "Database" when nothing is left; with the package extension.
    static QString proposedFileName(const QString &name);
    // Makes the database at the package path and opens it; false and the reason in *error when the path
    // is taken by an open database or cannot be cleared, or the database cannot be made.
    bool createDatabaseAtPath(const QString &path, Error *error = nullptr);

private:
    void updateButtons();
    void applyCountry(const QVariantMap &area);
    void showError(const Error &error);

    INApplicationServices m_services;
    INApplicationDocuments &m_documents;
    DatabaseOpener m_open;
    std::unique_ptr<Ui::DBWizard> m_ui;
    std::unique_ptr<QDialog> m_window;
    std::unique_ptr<INLocaleWindowController> m_localeWindow;
    QVariantList m_taxRegions;
    QString m_databaseFilename;
    // The locale the wizard put in the list by itself (the user's, then the chosen country's).
    QString m_proposedLocale;
    QString m_addressFormat;
};
