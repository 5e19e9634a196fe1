/*
 * Builds the Document menu from router actions and answers the router for its commands.
 * respondsToCommand claims the names, validateCommand enables each against the documents pane in
 * front, and performCommand validates again before handing the command to the pane's send
 * controller, the pane itself or the lines view. Document commands need only a selected entry.
 * Line commands also need the lines view on screen, holding an entry, with an editor that can
 * edit. The pane and the lines view are looked up again on each call through the workbench's
 * current content controller, so nothing goes stale between calls.
 */
#include "Workbench/Documents/INDocumentCommands.h"

#include "Model/Entities/MOEntry.h"
#include "Platform/Foundation/StringTables.h"
#include "ViewsAndControls/Commands/CommandRouter.h"
#include "ViewsAndControls/Commands/StandardCommands.h"
#include "Workbench/Documents/INEntryLineItemsEditor.h"
#include "Workbench/Documents/INEntryLineItemsViewController.h"
#include "Workbench/Documents/INEntryListCommands.h"
#include "Workbench/Documents/INWorkbenchEntryController.h"
#include "Workbench/Sending/INEntrySendController.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>
#include <QWidget>

// These names are the keys the router's actions are made and dispatched by; respondsToCommand
// claims exactly this set plus the standard print.
const QString INDocumentCommands::kFinalize = QStringLiteral("finalizeEntry");
const QString INDocumentCommands::kSaveAsPDF = QStringLiteral("saveEntryAsPDF");
const QString INDocumentCommands::kEmail = QStringLiteral("emailEntry");
const QString INDocumentCommands::kUnlock = QStringLiteral("unlockEntry");
const QString INDocumentCommands::kDeleteDocuments = QStringLiteral("deleteEntries");
const QString INDocumentCommands::kAddLine = QStringLiteral("addLineItem");
const QString INDocumentCommands::kRemoveLines = QStringLiteral("removeLineItems");
const QString INDocumentCommands::kMoveLineUp = QStringLiteral("moveLineItemUp");
const QString INDocumentCommands::kMoveLineDown = QStringLiteral("moveLineItemDown");

namespace {

// The tag of the add menu's first entry: an item line.
constexpr int kItemLineTag = 0;

// The keys the lines view takes itself while it has the focus: the menu names them without claiming them,
// so that no key is bound twice in the window.
QString withKeyHint(const QString &title, const QKeySequence &keys)
{
    // The text after the tab shows in the menu entry's shortcut column, so the key is shown while
    // the action itself holds no shortcut.
    return QStringLiteral("%1\t%2").arg(title, keys.toString(QKeySequence::NativeText));
}

} // namespace

INDocumentCommands::INDocumentCommands(INWorkbench &workbench, QObject *parent)
    : QObject(parent)
    , m_workbench(&workbench)
{ }

// Leaves the router by itself (CommandResponder).
INDocumentCommands::~INDocumentCommands() = default;

QMenu *INDocumentCommands::installMenu(QMenuBar *bar, QAction *before)
{
    CommandRouter *router = m_workbench->commandRouter();
    // Joining the router before any action is made lets it route these commands to this object's
    // validate and perform methods.
    router->addWindowResponder(this);
    auto *menu = new QMenu(localizedAppString(QStringLiteral("D&ocument")), bar);
    menu->setObjectName(QStringLiteral("documentMenu"));
    bar->insertMenu(before, menu);
    const auto add = [&](const QString &command, const char *title, const QKeySequence &keys = {}) {
        QAction *action = router->action(command, localizedAppString(QString::fromUtf8(title)), keys);
        menu->addAction(action);
        return action;
    };
    add(kFinalize, "Finalize…");
    menu->addSeparator();
    add(kSaveAsPDF, "Save as PDF…");
    // Print is the router's shared standard action; only its title is set here, and this object
    // answers it through respondsToCommand.
    QAction *print = router->action(StandardCommands::kPrint);
    print->setText(localizedAppString(QStringLiteral("Print…")));
    menu->addAction(print);
    add(kEmail, "Email…");
    menu->addSeparator();
    add(kUnlock, "Unlock…");
    add(kDeleteDocuments, "Delete Document");
    menu->addSeparator();
    // The line commands get no keys from the router call; the key appears only in the title, so
    // the lines view keeps the key for itself.
    add(kAddLine, "")->setText(withKeyHint(localizedAppString(QStringLiteral("Add Line")), QKeySequence(Qt::CTRL | Qt::Key_Return)));
    add(kRemoveLines, "")->setText(withKeyHint(localizedAppString(QStringLiteral("Remove Lines")), QKeySequence(QKeySequence::Delete)));
    add(kMoveLineUp, "")->setText(withKeyHint(localizedAppString(QStringLiteral("Move Line Up")), QKeySequence(Qt::CTRL | Qt::Key_Up)));
    add(kMoveLineDown, "")->setText(withKeyHint(localizedAppString(QStringLiteral("Move Line Down")), QKeySequence(Qt::CTRL | Qt::Key_Down)));
    router->watchMenu(menu);
    return menu;
}

INWorkbenchEntryController *INDocumentCommands::documentsPane() const
{
    // m_workbench is a QPointer, so a destroyed workbench gives null here. qobject_cast also gives
    // null when the front pane is another kind, and each command is then disabled.
    return m_workbench ? qobject_cast<INWorkbenchEntryController *>(m_workbench->currentContentController()) : nullptr;
}

MOEntry *INDocumentCommands::selectedEntry() const
{
    INWorkbenchEntryController *pane = documentsPane();
    return pane ? pane->sendController()->lastSelectedEntry() : nullptr;
}

INEntryLineItemsViewController *INDocumentCommands::shownLines() const
{
    INWorkbenchEntryController *pane = documentsPane();
    INEntryLineItemsViewController *lines = pane ? pane->linesController() : nullptr;
    // The order matters: view() is only touched once isViewLoaded is true, and a view that is
    // hidden or holds no entry yields null.
    if (!lines || !lines->isViewLoaded() || !lines->view()->isVisible() || !lines->editor().entry())
        return nullptr;
    return lines;
}

bool INDocumentCommands::respondsToCommand(const QString &command) const
{
    // The list is built once, on the first call.
    static const QStringList commands { kFinalize, kSaveAsPDF, StandardCommands::kPrint, kEmail, kUnlock,
                                        kDeleteDocuments, kAddLine, kRemoveLines, kMoveLineUp, kMoveLineDown };
    return commands.contains(command);
}

bool INDocumentCommands::validateCommand(const QString &command, QAction *action)
{
    INWorkbenchEntryController *pane = documentsPane();
    if (!pane)
        return false;
    if (command == kDeleteDocuments) {
        // Delete acts on all of commandEntries rather than on selectedEntry. For example, 2
        // entries give "Delete Documents", 1 gives "Delete Document", and 0 disables the entry.
        const qsizetype count = pane->commandEntries().size();
        if (action)
            action->setText(localizedAppString(count > 1 ? QStringLiteral("Delete Documents") : QStringLiteral("Delete Document")));
        return count > 0;
    }
    const MOEntry *entry = selectedEntry();
    if (command == kFinalize)
        return INEntrySendController::canFinalize(entry);
    if (command == kSaveAsPDF || command == StandardCommands::kPrint || command == kEmail)
        return entry;
    if (command == kUnlock)
        return entry && entry->isLocked();
    // Only the line commands get this far, and each of them needs an editable shown document.
    INEntryLineItemsViewController *lines = shownLines();
    if (!lines || !lines->editor().canEdit())
        return false;
    if (command == kAddLine)
        return true;
    const qsizetype selectedLines = lines->tableView()->selectionModel()->selectedRows().size();
    if (command == kRemoveLines)
        return selectedLines > 0;
    // Moving takes one line at a time.
    return selectedLines == 1;
}

void INDocumentCommands::performCommand(const QString &command, QAction *sender)
{
    // Validating again makes a shortcut or a stale menu do nothing when the command cannot act,
    // and it ensures pane is non-null below.
    if (!validateCommand(command, sender))
        return;
    INWorkbenchEntryController *pane = documentsPane();
    INEntrySendController *send = pane->sendController();
    if (command == kFinalize)
        send->finalizeSelectedEntry();
    else if (command == kSaveAsPDF)
        send->saveSelectedEntryAs();
    else if (command == StandardCommands::kPrint)
        send->printSelectedEntry();
    else if (command == kEmail)
        send->emailSelectedEntry();
    else if (command == kUnlock)
        pane->unlockSelection();
    else if (command == kDeleteDocuments)
        pane->deleteSelection();
    else if (INEntryLineItemsViewController *lines = shownLines()) {
        // Tag 0 inserts an item line. The moves shift the single selected line by one row;
        // validation allowed them only with exactly one row selected.
        if (command == kAddLine)
            lines->insertLineItemBySenderTag(kItemLineTag);
        else if (command == kRemoveLines)
            lines->removeSelectedLineItems();
        else if (command == kMoveLineUp)
            lines->moveSelectedLineItem(-1);
        else if (command == kMoveLineDown)
            lines->moveSelectedLineItem(+1);
    }
}
