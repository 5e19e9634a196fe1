// "Import from CSV..." of the clients pane: an open panel for a ".csv" or ".txt" file, the column-mapping
// window over the client fields (and the custom fields of clients), then one client per record under a
// progress window with Cancel, as one undo step, the last client shown selected. A file whose cells do
// not read as their fields imports nothing and says which cells. Made per command; main thread only.
#pragma once

#include "Workbench/Actions/INWorkbenchAction.h"
#include "Workbench/Import/CSVImportFlow.h"

#include <memory>

class ManagedObjectContext;
class VQCSVImportWindowController;

class INImportClientFromCSVAction : public INWorkbenchAction
{
public:
    INImportClientFromCSVAction();
    ~INImportClientFromCSVAction() override;

    void performWithWorkbench(INWorkbench &workbench) override;
    // The mapping window of the last run, while it shows (for tests).
    VQCSVImportWindowController *importWindowController() const { return m_flow.importWindowController(); }

    // The window over the client fields and the file, ready to show.
    static std::unique_ptr<VQCSVImportWindowController> makeImportWindow(ManagedObjectContext &context, const QString &path);

private:
    void importRecords(INWorkbench &workbench, VQCSVImportWindowController &window);

    CSVImportFlow m_flow;
};
