// The documents pane of the workbench ("INWorkbenchEntryController"): the business documents of the
// sidebar node, sortable by sent date, date, number, type and total, with the filters of estimates
// (offered while an estimate is listed), payment status and date ranges, and the document's "Lines"
// and "Info" detail views. Made by the workbench through the registry of content controllers. Main thread only.
#pragma once

#include "Workbench/Content/INWorkbenchContentController.h"

class INEntryGeneralViewController;
class INEntryLineItemsViewController;

class INWorkbenchEntryController : public INWorkbenchContentController
{
    Q_OBJECT

public:
    explicit INWorkbenchEntryController(INWorkbench *workbench, QObject *parent = nullptr);
    ~INWorkbenchEntryController() override;

    // Registers the pane under its class name with the registry of content controllers.
    static void registerController();

    QString entityName() const override { return QStringLiteral("Entry"); }
    QList<ArrangedColumn> columns() const override;
    QStringList searchKeyPaths() const override;
    QStringList availableSortDescriptorKeyPaths() const override;
    void arrangedObjectsDidChange() override;
    void refreshAvailableFilterPredicates() override;

    // The filter groups: estimate status when an estimate is listed, then payment status, then date
    // ranges.
    static FilterGroups filterGroups(bool listsEstimate, ManagedObjectContext &context);

    INEntryLineItemsViewController *linesController() const { return m_linesController; }
    INEntryGeneralViewController *editController() const { return m_editController; }

private:
    INEntryLineItemsViewController *m_linesController;
    INEntryGeneralViewController *m_editController;
};
