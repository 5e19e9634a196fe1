// The "Overview" page of the upcoming pane: when the next document of the recurring document is due,
// what it is made from, and how often it repeats; "Create Now" makes the next document at once and
// shows it, the other button shows the recurring document itself. Its represented object is the
// recurring document. Main thread only.
#pragma once

#include "Workbench/View/INWorkbenchDetailViewController.h"

#include <memory>

class MOEntry;
namespace Ui {
class UpcomingGeneralView;
}

class INUpcomingGeneralViewController : public INWorkbenchDetailViewController
{
    Q_OBJECT

public:
    explicit INUpcomingGeneralViewController(INWorkbench *workbench, QObject *parent = nullptr);
    ~INUpcomingGeneralViewController() override;

    MOEntry *entry() const;
    void setRepresentedObject(const QVariant &object) override;

    // Makes the next document of the series and shows it in the documents pane; the new document.
    MOEntry *createUpcomingEntry();
    void showReferenceEntry();
    void selectEntry(MOEntry *entry);

protected:
    QWidget *loadView() override;

private:
    void showEntry();

    std::unique_ptr<Ui::UpcomingGeneralView> m_ui;
};
