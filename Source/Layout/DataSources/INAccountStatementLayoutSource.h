// Fills a data source for a client's account statement: the client's finalised (or only its
// outstanding) documents and their payments plus the client's payments without a document, sorted as
// the user last sorted statements, in one group per currency with a running balance and a total row.
// The context's thread.
#pragma once

#include "Layout/DataSources/INDataSourceProvider.h"
#include "Platform/Predicates/SortDescriptor.h"

#include <optional>

class MOClient;
class UserDefaults;

class INAccountStatementLayoutSource : public INDataSourceProvider
{
public:
    // The user default holding the statement's sort order.
    static const QString kSortingDefaultsKey; // "SortingStatement"

    explicit INAccountStatementLayoutSource(MOClient &client);

    MOClient *client() const { return m_client; }
    void setClient(MOClient *client) { m_client = client; }
    bool listsOutstanding() const { return m_listsOutstanding; }
    void setListsOutstanding(bool outstanding) { m_listsOutstanding = outstanding; }
    // Where the stored sort order is read; the application's defaults unless set.
    void setUserDefaults(const UserDefaults *defaults) { m_defaults = defaults; }
    // The stored sort order, else by date, oldest first.
    SortDescriptor sortDescriptor() const;

    void prepareDataSource(ILDataSource &dataSource) override;

private:
    MOClient *m_client = nullptr;
    bool m_listsOutstanding = false;
    const UserDefaults *m_defaults = nullptr;
};
