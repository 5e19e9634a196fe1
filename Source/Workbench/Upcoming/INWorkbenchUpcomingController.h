// The upcoming pane of the workbench ("INWorkbenchUpcomingController", titled "Upcoming"): the recurring
// documents of the sidebar's node by the date their next document is due, with the filters "Next N
// months" (2, 3, 6, 12, 24; a date already passed is in every one), sortable by that date, number and
// client. Its detail pages are "Overview" (make the next document now, show the recurring one) and
// "Reference" (the recurring document's preview). Rows carry no colour label. Made by the workbench
// through the registry of content controllers. Main thread only.
#pragma once

#include "Workbench/Content/INWorkbenchContentController.h"

class INPreviewDetailViewController;
class INUpcomingGeneralViewController;

class INWorkbenchUpcomingController : public INWorkbenchContentController
{
    Q_OBJECT

public:
    static constexpr int kFilterMonths[] = { 2, 3, 6, 12, 24 };

    explicit INWorkbenchUpcomingController(INWorkbench *workbench, QObject *parent = nullptr);
    ~INWorkbenchUpcomingController() override;

    static void registerController();

    QString entityName() const override { return QStringLiteral("Entry"); }
    QList<ArrangedColumn> columns() const override;
    QStringList searchKeyPaths() const override;
    QStringList availableSortDescriptorKeyPaths() const override;
    // The "Next N months" filters end N months after now, so they are built again as time goes on.
    void refreshAvailableFilterPredicates() override;

    // The filters as of `now`: from 1 January 1970 to `now` plus each month count.
    static FilterGroups filterGroups(const QDateTime &now);

    INUpcomingGeneralViewController *overviewController() const { return m_overviewController; }
    INPreviewDetailViewController *referenceController() const { return m_referenceController; }

protected:
    void viewDidLoad() override;

private:
    QDateTime now() const;

    INUpcomingGeneralViewController *m_overviewController;
    INPreviewDetailViewController *m_referenceController;
};
