/*
 * Answers undo and redo for whichever undo manager the provider names at each call, so the target
 * can change between validations. validateCommand both retitles the action and decides whether it
 * is enabled; performCommand checks again before acting.
 */
#include "ViewsAndControls/Commands/UndoResponder.h"

#include "Platform/Foundation/StringTables.h"
#include "Platform/Undo/UndoManager.h"
#include "ViewsAndControls/Commands/StandardCommands.h"

#include <QAction>

namespace {

// An empty name gives the bare verb. Otherwise the pattern "Undo %1" is itself localised and then
// filled with the localised step name, so verb "Undo" and name "Typing" give "Undo Typing".
QString title(const QString &verb, const QString &name)
{
    return name.isEmpty() ? localizedAppString(verb)
                          : localizedAppString(verb + QStringLiteral(" %1")).arg(localizedAppString(name));
}

} // namespace

UndoResponder::UndoResponder(Provider provider)
    : m_provider(std::move(provider))
{ }

bool UndoResponder::respondsToCommand(const QString &command) const
{
    return command == StandardCommands::kUndo || command == StandardCommands::kRedo;
}

bool UndoResponder::validateCommand(const QString &command, QAction *action)
{
    UndoManager *manager = m_provider ? m_provider() : nullptr;
    const bool undo = command == StandardCommands::kUndo;
    // The title is set even when there is no manager, so the action then reads plain "Undo" or
    // "Redo".
    if (action)
        action->setText(undo ? undoTitle(manager) : redoTitle(manager));
    if (!manager)
        return false;
    return undo ? manager->canUndo() : manager->canRedo();
}

void UndoResponder::performCommand(const QString &command, QAction *)
{
    UndoManager *manager = m_provider ? m_provider() : nullptr;
    if (!manager)
        return;
    // Checked again here, so a command that arrives when nothing is left to undo or redo does
    // nothing.
    if (command == StandardCommands::kUndo && manager->canUndo())
        manager->undo();
    else if (command == StandardCommands::kRedo && manager->canRedo())
        manager->redo();
}

QString UndoResponder::undoTitle(const UndoManager *manager)
{
    return title(QStringLiteral("Undo"), manager && manager->canUndo() ? manager->undoActionName() : QString());
}

QString UndoResponder::redoTitle(const UndoManager *manager)
{
    return title(QStringLiteral("Redo"), manager && manager->canRedo() ? manager->redoActionName() : QString());
}
