// The account statements of one or more clients in one PDF, saved where the user chooses: each statement
// laid out with the database's statement layout (the parameter "INLayoutPaymentList"), the clients'
// pages in the order given, with progress shown for more than one client. The file is replaced only by
// a complete PDF with pages; a PDF without pages is refused and every failure is shown.
// Made once by the clients pane and reused; main thread only.
#pragma once

#include "Workbench/Actions/INWorkbenchAction.h"
#include "Workbench/Sending/SendingServices.h"

#include "Platform/Core/Error.h"

#include <QByteArray>
#include <QList>

#include <functional>

class ManagedObjectContext;
class MOClient;
class QWidget;

class INPrintAccountStatementAction : public INWorkbenchAction
{
public:
    static const QString kStatementLayoutParameter; // "INLayoutPaymentList"

    explicit INPrintAccountStatementAction(SendingServices services) : m_services(std::move(services)) { }

    bool listsOutstanding() const { return m_listsOutstanding; }
    void setListsOutstanding(bool outstanding) { m_listsOutstanding = outstanding; }
    const QList<MOClient *> &clients() const { return m_clients; }
    void setClients(QList<MOClient *> clients) { m_clients = std::move(clients); }

    // Renders the statements (a progress dialog on `window` for more than one client), then runs the save
    // panel on `window`. `didEnd` (may be empty) hears whether a file was written.
    void perform(ManagedObjectContext &context, QWidget *window, std::function<void(bool written)> didEnd = {});
    // Performs on the workbench's database and window.
    void performWithWorkbench(INWorkbench &workbench) override;

    // The statements of every client joined in order; clients whose statement renders nothing add no
    // pages. Empty with an error when there is no statement layout.
    QByteArray statementsPDF(ManagedObjectContext &context, const std::function<void(int done, const QString &client)> &progress,
                             Error *error = nullptr) const;

private:
    SendingServices m_services;
    bool m_listsOutstanding = false;
    QList<MOClient *> m_clients;
};
