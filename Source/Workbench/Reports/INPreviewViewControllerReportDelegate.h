// The preview's delegate for report collections: answers for a smart collection by the kind its target
// entity name gives (INReportKind): the kind's one layout scope, the layout kept in the kind's
// per-database parameter, the kind's layout source sorted by the order kept under "SortingReport<kind>"
// in the user defaults, and "<title>.pdf". Collections of the same kind share their layout and their
// order. A collection of no known kind has no layouts and no data. Main thread only.
#pragma once

#include "Workbench/Sending/INParameterLayoutPreviewDelegate.h"

class MOSmartCollection;
class UserDefaults;
struct INReportKind;

class INPreviewViewControllerReportDelegate : public INParameterLayoutPreviewDelegate
{
public:
    // `defaults` (borrowed) keep the sort orders; they outlive the delegate.
    explicit INPreviewViewControllerReportDelegate(UserDefaults &defaults);

    std::unique_ptr<INDataSourceProvider> dataSourceProviderForObject(ManagedObject &object) override;
    QString preferredFileNameForObject(ManagedObject &object) override;

protected:
    std::optional<Shown> shownAs(ManagedObject &object) const override;

private:
    static const INReportKind *kindOf(ManagedObject &object);

    UserDefaults &m_defaults;
};
