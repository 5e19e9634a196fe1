/*
 * Keeps a process-wide list of registered editors and applies window-wide operations to it.
 * commitEditing first asks an item view holding the focus to commit its open cell editor. It then
 * commits every registered editor inside the window that has a pending edit, stopping at the first
 * refusal. hasPendingEdits and discardEditing walk the same list. commitEditingResumably records
 * the focus and line-edit selection, commits, and returns a closure that restores them.
 */
#include "ViewsAndControls/Bindings/EditorCommit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>

#include <vector>

namespace {

// Created on first use; it holds pointers, not owners, and each Editor removes itself in its
// destructor.
std::vector<EditorCommit::Editor *> &editors()
{
    static std::vector<EditorCommit::Editor *> list;
    return list;
}

// A window counts as containing itself; a null widget or window contains nothing.
bool isInside(QWidget *widget, QWidget *window)
{
    return widget && window && (widget == window || window->isAncestorOf(widget));
}

// A cell editor open in an item view: the view writes it through its delegate, leaving it open.
void commitItemViewEditor(QWidget *window)
{
    QWidget *focus = QApplication::focusWidget();
    if (!isInside(focus, window))
        return;
    // The nearest item view above the focus widget, below the window, is asked to commit;
    // commitData is reached by name through the meta-object.
    for (QWidget *w = focus->parentWidget(); w && w != window; w = w->parentWidget()) {
        if (auto *view = qobject_cast<QAbstractItemView *>(w)) {
            // A focus widget that is no editor of the view is ignored by it.
            QMetaObject::invokeMethod(view, "commitData", Q_ARG(QWidget *, focus));
            return;
        }
    }
}

} // namespace

EditorCommit::Editor::~Editor()
{
    unregisterEditor(this);
}

void EditorCommit::registerEditor(Editor *editor)
{
    // Unregistering first keeps each editor in the list once; registering again moves it to the
    // end.
    unregisterEditor(editor);
    editors().push_back(editor);
}

void EditorCommit::unregisterEditor(Editor *editor)
{
    std::erase(editors(), editor);
}

bool EditorCommit::commitEditing(QWidget *window, QString *why)
{
    commitItemViewEditor(window);
    // A copy: committing writes to objects, whose observers may make or remove editors.
    const std::vector<Editor *> all = editors();
    for (Editor *editor : all) {
        // Skips editors removed by an earlier commit in this loop.
        if (std::find(editors().begin(), editors().end(), editor) == editors().end())
            continue;
        if (!isInside(editor->editorWidget(), window) || !editor->hasPendingEdit())
            continue;
        QString reason;
        // The first refusal moves the focus to its field and stops; later editors stay
        // uncommitted.
        if (!editor->commitEdit(&reason)) {
            QWidget *field = editor->editorWidget();
            field->setFocus(Qt::OtherFocusReason);
            if (auto *line = qobject_cast<QLineEdit *>(field))
                line->selectAll();
            if (why)
                *why = reason;
            return false;
        }
    }
    return true;
}

bool EditorCommit::hasPendingEdits(QWidget *window)
{
    for (Editor *editor : editors()) {
        if (isInside(editor->editorWidget(), window) && editor->hasPendingEdit())
            return true;
    }
    // Walks up from the focus; an item view above it means a cell editor is open, while the view
    // itself holding focus means none is.
    for (QWidget *w = QApplication::focusWidget(); w && isInside(w, window); w = w->parentWidget()) {
        if (qobject_cast<QAbstractItemView *>(w))
            return w != QApplication::focusWidget(); // the focus is on an editor inside the view
    }
    return false;
}

void EditorCommit::discardEditing(QWidget *window)
{
    // A copy, since discarding refreshes bindings whose observers may change the list.
    const std::vector<Editor *> all = editors();
    for (Editor *editor : all) {
        if (isInside(editor->editorWidget(), window) && editor->hasPendingEdit())
            editor->discardEdit();
    }
}

std::function<void()> EditorCommit::commitEditingResumably()
{
    QWidget *window = QApplication::activeWindow();
    QPointer<QWidget> focus = QApplication::focusWidget();
    // No active window or no focus gives an empty function, which callers can test before calling
    // it.
    if (!window || !focus)
        return {};
    auto *line = qobject_cast<QLineEdit *>(focus.data());
    // Cursor and selection are read before the commit, whose refresh rewrites the text and resets
    // them.
    const int cursor = line ? line->cursorPosition() : -1;
    const int selectionStart = line ? line->selectionStart() : -1;
    const int selectionLength = line ? line->selectedText().size() : 0;
    commitEditing(window);
    // The focus is held through a QPointer, so the closure does nothing once that widget is gone.
    return [focus, cursor, selectionStart, selectionLength] {
        if (!focus)
            return;
        focus->setFocus(Qt::OtherFocusReason);
        if (auto *field = qobject_cast<QLineEdit *>(focus.data())) {
            // A selection is restored when there was one, otherwise the cursor position.
            if (selectionStart >= 0)
                field->setSelection(selectionStart, selectionLength);
            else
                field->setCursorPosition(cursor);
        }
    };
}
