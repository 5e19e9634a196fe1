// The commands every desktop application has, with the desktop's own shortcuts (QKeySequence's standard
// keys: Ctrl+Z, Ctrl+Shift+Z, Ctrl+F ... as the running desktop defines them), their texts and their
// freedesktop icons. Main thread only.
#pragma once

#include <QKeySequence>
#include <QString>
#include <QStringList>

namespace StandardCommands {

inline const QString kNew = QStringLiteral("new");
inline const QString kOpen = QStringLiteral("open");
inline const QString kClose = QStringLiteral("close");
inline const QString kSave = QStringLiteral("save");
inline const QString kSaveAs = QStringLiteral("saveAs");
inline const QString kPrint = QStringLiteral("print");
inline const QString kQuit = QStringLiteral("quit");
inline const QString kUndo = QStringLiteral("undo");
inline const QString kRedo = QStringLiteral("redo");
inline const QString kCut = QStringLiteral("cut");
inline const QString kCopy = QStringLiteral("copy");
inline const QString kPaste = QStringLiteral("paste");
inline const QString kDelete = QStringLiteral("delete");
inline const QString kSelectAll = QStringLiteral("selectAll");
inline const QString kFind = QStringLiteral("find");
inline const QString kFindNext = QStringLiteral("findNext");
inline const QString kPreferences = QStringLiteral("preferences");
inline const QString kHelp = QStringLiteral("help");

struct Description
{
    QString text; // English, localised when the action is made
    QKeySequence::StandardKey key = QKeySequence::UnknownKey;
    QString iconName; // freedesktop icon name
};

// The description of a standard command; empty text for other commands.
Description describe(const QString &command);
QStringList all();

} // namespace StandardCommands
