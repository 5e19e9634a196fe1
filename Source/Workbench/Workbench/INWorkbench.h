// The window of one open database, which owns the database's document while it is open. Its body is
// still empty (the sidebar, lists and panes arrive with the workbench itself); what it does already is
// the shell's part: the title, the menus, Undo/Redo over the database's context, backing up, and the
// close sequence: the edit in progress is committed, the database saved, its automatic backup made (when
// the database asks for one and the application has not made it already, as quitting does),
// "INWorkbenchWillCloseNotification" posted and the document closed. Main thread only.
#pragma once

#include "ViewsAndControls/Commands/CommandResponder.h"
#include "Workbench/Application/INApplicationServices.h"

#include <QObject>
#include <QString>

#include <memory>

class CommandRouter;
class INPersistentDocument;
class ManagedObjectContext;
class QMainWindow;
class UndoResponder;
namespace Ui {
class Workbench;
}

class INWorkbench : public QObject, public CommandResponder
{
    Q_OBJECT

public:
    static const QString kWillCloseNotification; // "INWorkbenchWillCloseNotification" (object: the workbench)

    enum class AutomaticBackup { AsTheDatabaseAsks, AlreadyMade };

    // Takes the open document; the window shows once showWindow() is called.
    INWorkbench(std::unique_ptr<INPersistentDocument> document, const INApplicationServices &services);
    ~INWorkbench() override;

    QMainWindow *window() const;
    CommandRouter *commandRouter() const { return m_router; }
    // Null once the window closed.
    INPersistentDocument *document() const { return m_document.get(); }
    ManagedObjectContext *managedObjectContext() const;
    // The package of the database, also after the window closed.
    const QString &filePath() const { return m_filePath; }
    bool isClosed() const { return !m_document; }

    void showWindow();
    // The close sequence; false when the window stays open: an edit that does not validate, or a save
    // that failed and the user chose to keep the window.
    bool closeWindow(AutomaticBackup backup = AutomaticBackup::AsTheDatabaseAsks);

    // Commits the edits of the window; false (the field focused, saying why) when one does not validate.
    bool commitEditing();
    // Saves the database. When that fails the user is told why and chooses: `keepTitle` (the first, the
    // default) answers false and keeps everything; `discardTitle` gives the changes up and answers true.
    bool saveOrAskToDiscard(const QString &keepTitle, const QString &discardTitle);
    // The automatic backup of the database when it asks for one; a failure is shown, not fatal.
    void makeAutomaticBackup();

    bool respondsToCommand(const QString &command) const override;
    bool validateCommand(const QString &command, QAction *action) override;
    void performCommand(const QString &command, QAction *sender) override;

signals:
    // The window closed and the document with it; the workbench may be deleted now.
    void didClose(INWorkbench *workbench);

private:
    void updateTitle();

    INApplicationServices m_services;
    std::unique_ptr<INPersistentDocument> m_document;
    QString m_filePath;
    std::unique_ptr<Ui::Workbench> m_ui;
    std::unique_ptr<QMainWindow> m_window;
    CommandRouter *m_router;
    std::unique_ptr<UndoResponder> m_undo;
    bool m_closing = false;
};
