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
//
// The pane adds up in the background (startAddingUp): the store's part is asked by a BackgroundStoreReader
// (a connection of its own to the store's file), so that the window is not held while a long list is added
// up; the documents the context's unsaved changes reach (ManagedObjectContext::unsavedRows: an edited
// document, the invoice of a payment edited, the documents a client's change moves into a filter) are
// computed at once on the main thread, from the objects that hold the changes, and the store adds up the
// others. Where those cannot be told (a tax rate changed) or a currency's code changed, the main thread adds
// up the whole list.
#pragma once

#include "Platform/Core/Error.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Workbench/Support/BackgroundStoreReader.h"

#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class ManagedObjectContext;

class INEntriesTotalsCalculator
{
public:
    INEntriesTotalsCalculator();
    // Waits for a background read under way (it reads the store the window may be closing).
    ~INEntriesTotalsCalculator();
    INEntriesTotalsCalculator(const INEntriesTotalsCalculator &) = delete;
    INEntriesTotalsCalculator &operator=(const INEntriesTotalsCalculator &) = delete;

    // The listed documents: those `request` fetches (its entity and predicate) in `context`; none without
    // a context. `defaultCode` is the database's default currency, wanted when the user chose none yet.
    // Adds up at once.
    void setContent(ManagedObjectContext *context, const FetchRequest &request, const QString &defaultCode = {});
    // The same, with the store's part asked on another thread: `done` runs on the main thread once the
    // figures are in (at once when nothing was left to ask). Until then the figures are those of the
    // content before (isAddingUp()); a later call or cancel() drops what this one would bring.
    void startAddingUp(ManagedObjectContext *context, const FetchRequest &request, const QString &defaultCode,
                       std::function<void()> done);
    bool isAddingUp() const { return m_pending != nullptr; }
    // Waits for the figures being added up, and takes them (calling `done`); nothing when none are.
    void waitForFigures();
    // Drops the figures being added up; those shown stay.
    void cancel();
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
    using FiguresByCode = QMap<QString, Figures>;
    // The figures of the listed documents in a currency; "" for those without a currency code.
    Figures figures(const QString &code) const { return m_figures.value(code); }
    // Why the store could not add up, after a failed update (the figures are then empty); null otherwise.
    const Error &error() const { return m_error; }

private:
    struct Reading;

    bool listsDocuments() const;
    void selectListedCode();
    void update(QString wanted);
    // Takes the figures of a finished background read.
    void take(const std::shared_ptr<Reading> &reading);
    // Shows the figures added up, or none and the error when they could not be.
    void finish(FiguresByCode figures, const Error &error);

    QPointer<ManagedObjectContext> m_context;
    FetchRequest m_request;
    QStringList m_codes;
    QString m_selectedCode;
    FiguresByCode m_figures;
    Error m_error;
    // One background read at a time: a read no longer wanted when its turn comes is skipped, so a burst
    // of edits does not pile reads up on the store.
    BackgroundStoreReader m_reader;
    // The background read whose figures are awaited, and what runs once they are in.
    std::shared_ptr<Reading> m_pending;
    std::function<void()> m_done;
};
