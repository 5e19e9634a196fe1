// What the context additions need of the user interface, which registers itself here at start-up: the
// model library links no widgets. Without a registered interface, saving commits no edit and failed
// deletions show no alert. Main thread only.
#pragma once

#include <QString>

#include <functional>

class ManagedObjectContext;

class ContextUserInterface
{
public:
    virtual ~ContextUserInterface() = default;

    // Ends the text edit in progress in the key window, so the typed text reaches the model, and answers
    // how to resume it afterwards (the same control, table cell and selection); an empty function when
    // nothing was being edited.
    virtual std::function<void()> commitEditing() = 0;
    // Whether text typed into a field still waits to be written to its object; an unchanged context
    // with such an edit still has something to save.
    virtual bool hasPendingEdit() const { return false; }

    // Shows an alert on the window of the database that owns `context` (the key window when it has
    // none) without waiting for an answer.
    virtual void showAlert(ManagedObjectContext &context, const QString &message, const QString &informativeText,
                           const QString &button)
        = 0;

    // The registered interface, or null; the caller keeps ownership and unregisters with null.
    static ContextUserInterface *current();
    static void setCurrent(ContextUserInterface *userInterface);
};
