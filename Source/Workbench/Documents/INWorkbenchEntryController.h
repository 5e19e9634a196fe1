// The documents pane of the workbench ("INWorkbenchEntryController"): the business documents of the
// sidebar node, sortable by sent date, date, number, type and total, with the filters of estimates
// (offered while an estimate is listed), payment status and date ranges, the document's "Lines"
// and "Preview" detail views, the send menu (finalise, e-mail, print, save as PDF) and unlocking. Made by
// the workbench through the registry of content controllers. Main thread only.
#pragma once

#include "Workbench/Content/INWorkbenchContentController.h"

class INEntryLineItemsViewController;
class INEntrySendController;
class INPaymentsPopoverViewController;
class INPreviewDetailViewController;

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
    INPreviewDetailViewController *previewController() const { return m_previewController; }
    // The send menu's commands and the finalise sheet, on the selected document.
    INEntrySendController *sendController() const { return m_sendController; }

    // Unlocks the selected (or right-clicked) document after the user confirms; nothing when it is not
    // locked.
    void unlockSelection();

    // The payments command: for exactly one document (clicked or selected) whose type keeps a balance,
    // its payments popover opens on its list row.
    bool canShowPayments() const;
    INPaymentsPopoverViewController *showPaymentsPopover();

private:
    INEntryLineItemsViewController *m_linesController;
    INPreviewDetailViewController *m_previewController;
    INEntrySendController *m_sendController;
};
