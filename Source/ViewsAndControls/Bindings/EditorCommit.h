// Edits typed into fields but not yet written to their objects, and committing them on demand: before a
// sheet ends, before a database saves, before a detail view changes. Bound fields register as editors;
// a table cell being edited is committed through its view. Main thread only.
#pragma once

#include <QString>

#include <functional>

class QWidget;

class EditorCommit
{
public:
    // A control whose typed value may still wait to be written.
    class Editor
    {
    public:
        virtual ~Editor();
        virtual QWidget *editorWidget() const = 0;
        virtual bool hasPendingEdit() const = 0;
        // Writes the typed value; false with a sentence for the user when the value cannot be read.
        virtual bool commitEdit(QString *why) = 0;
        // Forgets the typed value and shows the object's value again.
        virtual void discardEdit() = 0;
    };

    static void registerEditor(Editor *editor);
    static void unregisterEditor(Editor *editor);

    // Commits every pending edit in `window` (also one in a table cell being edited). False when one does
    // not validate: that field gets the focus, its text selected, and *why says what is wrong.
    static bool commitEditing(QWidget *window, QString *why = nullptr);
    // Whether an edit in `window` waits to be written (a table cell being edited counts).
    static bool hasPendingEdits(QWidget *window);
    // Forgets every pending edit in `window`.
    static void discardEditing(QWidget *window);
    // Commits the edits of the active window and answers how to resume typing where the user was (the
    // focus and the text selection); an empty function when nothing was being edited. The context
    // additions call this before a save.
    static std::function<void()> commitEditingResumably();
};
