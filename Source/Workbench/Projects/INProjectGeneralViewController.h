// The "General" page of the projects pane: the project's number, name, whether it is active, its client,
// website and folder, and its custom fields. The folder opens in the file manager only when it is an
// existing folder; otherwise (none set, gone, not a folder, or Ctrl held) the user chooses one. Its
// represented object is the project. Main thread only.
#pragma once

#include "Workbench/View/INWorkbenchDetailViewController.h"

#include <memory>

class ArrayController;
class INAttributesViewController;
class MOClient;
class MOProject;
namespace Ui {
class ProjectGeneralView;
}

class INProjectGeneralViewController : public INWorkbenchDetailViewController
{
    Q_OBJECT

public:
    explicit INProjectGeneralViewController(INWorkbench *workbench, QObject *parent = nullptr);
    ~INProjectGeneralViewController() override;

    MOProject *project() const;
    void setRepresentedObject(const QVariant &object) override;
    UndoManager *undoManager() const override;

    // Whether the project's folder can be opened: an absolute path of an existing folder.
    static bool isOpenableFolder(const QString &path);
    enum class Choose { WhenNeeded, Always };
    // Opens the folder, or asks for one (see above).
    void browseProjectFolder(Choose choose = Choose::WhenNeeded);
    // Asks for a folder; OK makes it the project's folder.
    void assignProjectFolder();
    void removeProjectFolder();
    void setCustomer(MOClient *client);

    INAttributesViewController *attributesViewController() const { return m_attributes; }

protected:
    QWidget *loadView() override;

private:
    void bindFields();
    void showProject();

    INAttributesViewController *m_attributes;
    ArrayController *m_clients = nullptr;
    std::unique_ptr<Ui::ProjectGeneralView> m_ui;
    QMetaObject::Connection m_changes;
};
