// The start window ("DBLocator"): the databases the user has opened, as icons, to open (double-click,
// Enter, Open), create (the wizard), remove (to the Trash, after a backup when asked), open from elsewhere,
// import from the previous version, show in the file manager, or mark to open at start-up (context menu).
// The list is rebuilt whenever the window comes to the front. Main thread only.
#pragma once

#include "ViewsAndControls/Commands/CommandResponder.h"
#include "Workbench/Application/INApplicationServices.h"

#include <QObject>

#include <functional>
#include <memory>

class CommandRouter;
class INApplicationDocuments;
class INDBListModel;
class INDBLocalManager;
class INDBLocationCoordinator;
class QMainWindow;
class QMenu;
namespace Ui {
class DBLocator;
}

class INDBLocatorWindowController : public QObject, public CommandResponder
{
    Q_OBJECT

public:
    // What the start window hands to the application.
    struct Actions
    {
        std::function<void(const QString &path)> openFile; // by extension, as files from the desktop
        std::function<void()> createNewDatabase;
        std::function<void()> importV2Database;
    };

    static inline const QString kOpenSelected = QStringLiteral("openSelectedDatabase");
    static inline const QString kRemove = QStringLiteral("removeDatabase");
    static inline const QString kImport = QStringLiteral("importV2Database");

    INDBLocatorWindowController(const INApplicationServices &services, INDBLocalManager &localManager,
                                INApplicationDocuments &documents, Actions actions, QObject *parent = nullptr);
    ~INDBLocatorWindowController() override;

    QMainWindow *window() const;
    INDBListModel *model() const { return m_model.get(); }
    CommandRouter *commandRouter() const { return m_router; }

    void showWindow();
    void orderOut();

    // The selected row, or -1.
    int selectedIndex() const;
    void selectIndex(int index);
    // Opens the database of the row; with `reveal` the folder that holds it is shown instead.
    void openDatabaseAtIndex(int index, bool reveal = false);
    void openSelectedDatabase();
    void createNewDatabase();
    // Asks, then removes the selected database: "Just remove it!", "Backup and remove" or "Cancel".
    void removeDatabase();
    void importV2Database();
    void openOther();
    void toggleOpensOnStartUp(const INDBLocationCoordinator &bundle);
    void revealInFileManager(const INDBLocationCoordinator &bundle);
    // The context menu of a row: open at start-up (checked when it does), show in the file manager.
    QMenu *contextMenuForIndex(int index);

    bool respondsToCommand(const QString &command) const override;
    bool validateCommand(const QString &command, QAction *action) override;
    void performCommand(const QString &command, QAction *sender) override;

signals:
    // The user closed the window (not ordered out by the application).
    void windowClosedByUser();

private:
    void updateState();
    bool eventFilter(QObject *watched, QEvent *event) override;

    INApplicationServices m_services;
    INDBLocalManager &m_localManager;
    INApplicationDocuments &m_documents;
    Actions m_actions;
    std::unique_ptr<Ui::DBLocator> m_ui;
    std::unique_ptr<QMainWindow> m_window;
    std::unique_ptr<INDBListModel> m_model;
    CommandRouter *m_router;
    bool m_orderingOut = false;
};
