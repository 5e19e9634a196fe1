// The share actions: the PDF of one object to a file (save), a printer (print) or an e-mail (e-mail),
// rendered afresh through the preview's renderer. The caller sets the renderer and the object (and for
// e-mail the recipient, subject and body), then performs the action on a window, or has the workbench
// perform it (on its window, ending with the completion set beforehand). Every failure (no PDF,
// a file not written, a print job or a hand-over that failed) is shown on that window, and the
// completion says whether the PDF reached its destination. Made once and reused; main thread only.
#pragma once

#include "Workbench/Actions/INWorkbenchAction.h"
#include "Workbench/Sending/SendingServices.h"

#include "Platform/Core/Error.h"

#include <QByteArray>
#include <QString>

#include <functional>

class INPreviewRenderer;
class ManagedObject;
class QWidget;

class INPreviewShareAction : public INWorkbenchAction
{
public:
    // true once the file is written, the job printed or the message sent; false otherwise (cancelled,
    // failed). Called at most once per perform, possibly much later (e-mail), never after the sender
    // went away with its database.
    using Completion = std::function<void(bool done)>;

    explicit INPreviewShareAction(SendingServices services) : m_services(std::move(services)) { }

    INPreviewRenderer *previewController() const { return m_previewController; }
    void setPreviewController(INPreviewRenderer *renderer) { m_previewController = renderer; }
    ManagedObject *object() const { return m_object; }
    void setObject(ManagedObject *object) { m_object = object; }

    virtual void perform(QWidget *window, Completion completion = {}) = 0;
    // What a run through the workbench ends with.
    void setCompletion(Completion completion) { m_completion = std::move(completion); }
    // Performs on the workbench's window with the completion set beforehand.
    void performWithWorkbench(INWorkbench &workbench) override;

protected:
    // Called with the object's PDF and file name; with an empty PDF after showing why on the window, or
    // when the user stops on hearing that some characters cannot print (no installed font has them).
    using Rendered = std::function<void(const QByteArray &pdf, const QString &fileName)>;
    void renderObject(QWidget *window, const Rendered &use);
    void showError(QWidget *window, const QString &message, const Error &error) const;

    SendingServices m_services;

private:
    INPreviewRenderer *m_previewController = nullptr;
    ManagedObject *m_object = nullptr;
    Completion m_completion;
};

class INPreviewSaveAction : public INPreviewShareAction
{
public:
    // Titled and pictured as its menu item and button show it.
    explicit INPreviewSaveAction(SendingServices services);
    // A save panel proposing the object's file name; OK writes the PDF there, replacing a file of that
    // name only once the new one is complete.
    void perform(QWidget *window, Completion completion = {}) override;
};

class INPreviewPrintAction : public INPreviewShareAction
{
public:
    // Titled and pictured as its menu item and button show it.
    explicit INPreviewPrintAction(SendingServices services);
    // The print panel, then the pages, under the object's file name as the job title.
    void perform(QWidget *window, Completion completion = {}) override;
};

class INPreviewEmailAction : public INPreviewShareAction
{
public:
    // Titled and pictured as its menu item and button show it.
    explicit INPreviewEmailAction(SendingServices services);

    const QString &recipient() const { return m_recipient; }
    void setRecipient(const QString &recipient) { m_recipient = recipient; }
    const QString &subject() const { return m_subject; }
    void setSubject(const QString &subject) { m_subject = subject; }
    const QString &body() const { return m_body; }
    void setBody(const QString &body) { m_body = body; }

    // The PDF under the object's file name in the private temporary folder (an earlier file of the name
    // replaced), handed to the database's sender.
    void perform(QWidget *window, Completion completion = {}) override;

private:
    QString m_recipient;
    QString m_subject;
    QString m_body;
};
