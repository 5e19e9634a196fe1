// The Document menu of a database's window: finalise, save as PDF, print, e-mail, unlock and delete the
// selected document, and the line commands of the document shown in "Lines" (add, remove, move up and
// down). Every command acts on the documents pane in front (a related-documents pane pushed over the
// list included) and is enabled only where it can act there. A window responder of the workbench's
// command router, owned by the workbench. Main thread only.
#pragma once

#include "ViewsAndControls/Commands/CommandResponder.h"

#include <QObject>
#include <QPointer>

class INEntryLineItemsViewController;
class INWorkbench;
class INWorkbenchEntryController;
class MOEntry;
class QAction;
class QMenu;
class QMenuBar;

class INDocumentCommands : public QObject, public CommandResponder
{
    Q_OBJECT

public:
    // The commands by name; printing is the standard "print" (Ctrl+P).
    static const QString kFinalize, kSaveAsPDF, kEmail, kUnlock, kDeleteDocuments, kAddLine, kRemoveLines,
        kMoveLineUp, kMoveLineDown;

    explicit INDocumentCommands(INWorkbench &workbench, QObject *parent = nullptr);
    ~INDocumentCommands() override;

    // Puts the Document menu into the bar before `before` (at the end when null) and joins the router.
    QMenu *installMenu(QMenuBar *bar, QAction *before);

    // The documents pane in front, or null when another pane is shown.
    INWorkbenchEntryController *documentsPane() const;
    // The document the send and unlock commands act on: the last selected of the pane in front.
    MOEntry *selectedEntry() const;

    bool respondsToCommand(const QString &command) const override;
    bool validateCommand(const QString &command, QAction *action) override;
    void performCommand(const QString &command, QAction *sender) override;

private:
    // The lines view of the pane in front while it is on screen, for the line commands.
    INEntryLineItemsViewController *shownLines() const;

    QPointer<INWorkbench> m_workbench;
};
