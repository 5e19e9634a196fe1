// The sum bar under the documents list: the listed documents add up per currency. The currencies are
// those of the listed documents; the one chosen stays chosen while the list changes, else the
// database's default currency, else the first. Sums are of the documents in that currency only, as
// amounts of different currencies do not add up. Headless; the pane shows it. Main thread only.
//
// A list may hold 100,000 documents, so the figures come from the store, never from reading every listed
// document: counts per currency, and exact sums of the net and gross each document keeps in its row
// (Model/Derived/INKeptAmounts), all currencies in one grouped query. Only the documents whose kept figure
// cannot stand for them are read and computed: those whose figure is unknown, and those the context's
// unsaved changes reach (every listed document when a change reaches all of them, as a tax rule's does).
#pragma once

#include "Platform/Core/Error.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/ObjectStore/FetchRequest.h"

#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>

class ManagedObjectContext;

class INEntriesTotalsCalculator
{
public:
    // The listed documents: those `request` fetches (its entity and predicate) in `context`; none without
    // a context. `defaultCode` is the database's default currency, wanted when the user chose none yet.
    void setContent(ManagedObjectContext *context, const FetchRequest &request, const QString &defaultCode = {});
    // The currency pop-up changed: a listed code is chosen, else the first.
    void setSelectedCode(const QString &code);

    // The distinct currency codes of the listed documents, sorted.
    const QStringList &codes() const { return m_codes; }
    const QString &selectedCode() const { return m_selectedCode; }
    // How many listed documents are in the chosen currency, and their sums.
    qsizetype count() const { return figures(m_selectedCode).count; }
    Decimal net() const { return figures(m_selectedCode).net; }
    Decimal gross() const { return figures(m_selectedCode).gross; }

    struct Figures
    {
        qsizetype count = 0;
        Decimal net;
        Decimal gross;
    };
    // The figures of the listed documents in a currency; "" for those without a currency code.
    Figures figures(const QString &code) const { return m_figures.value(code); }
    // Why the store could not add up, after a failed update (the figures are then empty); null otherwise.
    const Error &error() const { return m_error; }

private:
    bool listsDocuments() const;
    void selectListedCode();
    void update(QString wanted);
    bool addUp(Error *error);

    QPointer<ManagedObjectContext> m_context;
    FetchRequest m_request;
    QStringList m_codes;
    QString m_selectedCode;
    QMap<QString, Figures> m_figures; // by currency code
    Error m_error;
};
