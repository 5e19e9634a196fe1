// The preview's delegate for a client's "Statement" tab: the one layout type "StatementReport", the
// database's statement layout (the parameter "INLayoutPaymentList"), the client's statement data (all
// or only outstanding documents, as the payments pane's switch says), the file name "Account Statement
// - <name>.pdf" and the statement's sorting ("SortingStatement": by date or type). Main thread only.
#pragma once

#include "Workbench/Sending/INParameterLayoutPreviewDelegate.h"

#include <functional>

class UserDefaults;

class INClientStatementPreviewDelegate : public INParameterLayoutPreviewDelegate
{
public:
    // `listsOutstanding` is asked at each rendering; `defaults` hold the statement's sorting.
    INClientStatementPreviewDelegate(std::function<bool()> listsOutstanding, const UserDefaults *defaults);

    std::unique_ptr<INDataSourceProvider> dataSourceProviderForObject(ManagedObject &object) override;
    QString preferredFileNameForObject(ManagedObject &object) override;

protected:
    std::optional<Shown> shownAs(ManagedObject &object) const override;

private:
    std::function<bool()> m_listsOutstanding;
    const UserDefaults *m_defaults;
};
