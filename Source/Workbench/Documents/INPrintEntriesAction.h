// Prints several documents as one job: each document's PDF with its own layout, their pages in list
// order, with progress (indeterminate for one document). A document that renders nothing (no layout,
// a layout without content) is skipped and named afterwards; the progress always ends, whatever
// happens. Main thread only.
#pragma once

#include "Workbench/Sending/SendingServices.h"

#include "Platform/Core/Error.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <functional>

class MOEntry;
class QWidget;

class INPrintEntriesAction
{
public:
    explicit INPrintEntriesAction(SendingServices services)
        : m_services(std::move(services))
    { }

    // What the progress shows: started with the number of documents, advanced with each document's
    // number, ended exactly once.
    struct Progress
    {
        std::function<void(int maximum)> begin;
        std::function<void(int done, const QString &title)> advance;
        std::function<void()> end;
    };

    // The documents' pages in one PDF; `skipped` gets "<type> <number>" of each document that rendered
    // nothing. Empty with an error when none rendered.
    QByteArray entriesPDF(const QList<MOEntry *> &entries, const Progress &progress, QStringList *skipped,
                          Error *error = nullptr) const;
    // Renders with a progress dialog on `window`, prints the joined PDF with an empty job title, and tells
    // the user which documents were skipped and why printing failed. `didEnd` hears whether it printed.
    void perform(const QList<MOEntry *> &entries, QWidget *window, std::function<void(bool printed)> didEnd = {});

private:
    SendingServices m_services;
};
