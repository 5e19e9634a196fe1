/*
 * Holds the one table of standard command descriptions and answers lookups on it. Each command
 * constant from the header maps to its English text, the desktop's standard key and a freedesktop
 * icon name; describe reads one entry and all lists the keys.
 */
#include "ViewsAndControls/Commands/StandardCommands.h"

#include <QHash>

namespace StandardCommands {

namespace {

// A function-local static, built on the first call and shared by every later one.
const QHash<QString, Description> &table()
{
    static const QHash<QString, Description> descriptions{
        {kNew, {QStringLiteral("New"), QKeySequence::New, QStringLiteral("document-new")}},
        {kOpen, {QStringLiteral("Open…"), QKeySequence::Open, QStringLiteral("document-open")}},
        {kClose, {QStringLiteral("Close"), QKeySequence::Close, QStringLiteral("window-close")}},
        {kSave, {QStringLiteral("Save"), QKeySequence::Save, QStringLiteral("document-save")}},
        {kSaveAs, {QStringLiteral("Save As…"), QKeySequence::SaveAs, QStringLiteral("document-save-as")}},
        {kPrint, {QStringLiteral("Print…"), QKeySequence::Print, QStringLiteral("document-print")}},
        {kQuit, {QStringLiteral("Quit"), QKeySequence::Quit, QStringLiteral("application-exit")}},
        {kUndo, {QStringLiteral("Undo"), QKeySequence::Undo, QStringLiteral("edit-undo")}},
        {kRedo, {QStringLiteral("Redo"), QKeySequence::Redo, QStringLiteral("edit-redo")}},
        {kCut, {QStringLiteral("Cut"), QKeySequence::Cut, QStringLiteral("edit-cut")}},
        {kCopy, {QStringLiteral("Copy"), QKeySequence::Copy, QStringLiteral("edit-copy")}},
        {kPaste, {QStringLiteral("Paste"), QKeySequence::Paste, QStringLiteral("edit-paste")}},
        {kDelete, {QStringLiteral("Delete"), QKeySequence::Delete, QStringLiteral("edit-delete")}},
        {kSelectAll, {QStringLiteral("Select All"), QKeySequence::SelectAll, QStringLiteral("edit-select-all")}},
        {kFind, {QStringLiteral("Find…"), QKeySequence::Find, QStringLiteral("edit-find")}},
        {kFindNext, {QStringLiteral("Find Next"), QKeySequence::FindNext, QStringLiteral("go-down-search")}},
        {kPreferences, {QStringLiteral("Preferences…"), QKeySequence::Preferences, QStringLiteral("preferences-system")}},
        {kHelp, {QStringLiteral("Help"), QKeySequence::HelpContents, QStringLiteral("help-contents")}},
    };
    return descriptions;
}

} // namespace

// An unknown command gets QHash::value's default Description: empty text, UnknownKey and an empty
// icon name, which is how callers tell a standard command from any other.
Description describe(const QString &command)
{
    return table().value(command);
}

// The keys come in the hash's own order, not the order written in the table, so a caller that
// needs a stable order has to sort them.
QStringList all()
{
    return table().keys();
}

} // namespace StandardCommands
