/*
 * Implements the save, print and e-mail actions on one shared path. renderObject makes the
 * object's PDF and safe file name through the preview's renderer, shows any failure, warns about
 * characters no font has, and hands the result to a callback. Each action does its own delivery
 * inside that callback and reports to its completion. Windows are held in QPointer because the
 * save panel and alerts answer later, when the window may already be gone.
 */
#include "Workbench/Sending/INPreviewShareAction.h"

#include "Layout/Printing/PDFDocumentAdditions.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/Text/UnprintableCharacters.h"
#include "Storage/Document/INDocumentSender.h"
#include "ViewsAndControls/Sheets/AlertPresenter.h"
#include "ViewsAndControls/Sheets/FileDialogs.h"
#include "ViewsAndControls/Sheets/InterfaceServices.h"
#include "Workbench/Sending/INPreviewRenderer.h"
#include "Workbench/Sending/PDFFileWriting.h"
#include "Workbench/Sending/SendingLog.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QMainWindow>

#include <QDir>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace {

// “a”, “b” and at most three of the texts they stand in, shortened.
QString quoted(const QStringList &texts, int most)
{
    // Takes at most `most` texts, collapses their whitespace, and wraps each one in curly quotes.
    // A 50-character text becomes its first 39 characters plus an ellipsis, 40 characters in all.
    QStringList shown;
    for (const QString &text : texts.first(std::min<qsizetype>(most, texts.size()))) {
        QString line = text.simplified();
        if (line.size() > 40)
            line = line.left(39) + QChar(0x2026);
        shown.append(QChar(0x201C) + line + QChar(0x201D));
    }
    return shown.join(QStringLiteral(", "));
}

} // namespace

void INPreviewShareAction::renderObject(QWidget *window, const Rendered &use)
{
    Error error;
    QByteArray pdf;
    QString fileName;
    // Opened before rendering, so that the scope collects what the rendering below meets. It is
    // checked only after the PDF exists.
    UnprintableCharacters::Scope unprintable;
    if (m_previewController && m_object) {
        pdf = m_previewController->generatePDFDocumentForObject(*m_object, &error);
        fileName = PDFFileWriting::safeFileName(m_previewController->preferredFileNameForObject(*m_object));
    } else {
        // Without a renderer or an object, the failure path still gets an error to show, the same
        // as a missing layout.
        error = Error(INPreviewRenderer::kErrorDomain, INPreviewRenderer::NoLayoutErrorCode,
                      localizedAppString(QStringLiteral("There is nothing to render.")));
    }
    // An empty PDF always ends the run. The error is shown, and the callback still gets empty
    // values so that the action can finish its completion.
    if (pdf.isEmpty()) {
        showError(window, localizedAppString(QStringLiteral("The PDF could not be made.")), error);
        use({}, {});
        return;
    }
    // When nothing unprintable was met, or no alert service exists to ask the user, the PDF goes
    // straight on without a warning.
    if (unprintable.isEmpty() || !m_services.interface || !m_services.interface->alerts) {
        use(pdf, fileName);
        return;
    }
    // A character no font has is drawn as nothing: the user hears which, and where, before the PDF leaves.
    SendingLog::warning(QStringLiteral("Characters without a font: ") + unprintable.characters().join(QLatin1Char(' ')));
    Alert alert;
    alert.messageText = localizedAppString(QStringLiteral("Some characters cannot print."));
    alert.informativeText = localizedAppString(QStringLiteral("No font on this computer has %1, so the PDF shows "
                                                              "nothing in its place (in %2). Install a font that "
                                                              "has it, or change the text."))
                                .arg(quoted(unprintable.characters(), 10), quoted(unprintable.texts(), 3));
    alert.buttons = { localizedAppString(QStringLiteral("Continue")), localizedAppString(QStringLiteral("Cancel")) };
    alert.style = Alert::Style::Warning;
    // The PDF and file name are copied into the answer handler because the alert answers later.
    // Button 0 is "Continue"; any other answer gives the callback empty values, as a failure does.
    m_services.interface->alerts->present(alert, window, [use, pdf, fileName](int button) {
        if (button == 0)
            use(pdf, fileName);
        else
            use({}, {});
    });
}

void INPreviewShareAction::performWithWorkbench(INWorkbench &workbench)
{
    // The workbench path has no completion argument of its own, so the completion stored with
    // setCompletion is used.
    perform(workbench.window(), m_completion);
}

void INPreviewShareAction::showError(QWidget *window, const QString &message, const Error &error) const
{
    SendingLog::warning(message + QLatin1Char(' ') + error.toString());
    Alert alert;
    alert.messageText = message;
    alert.informativeText = error.localizedDescription();
    alert.style = Alert::Style::Critical;
    // The failure is always logged, but it is shown only when an alert service exists.
    if (m_services.interface && m_services.interface->alerts)
        m_services.interface->alerts->present(alert, window);
}

INPreviewSaveAction::INPreviewSaveAction(SendingServices services)
    : INPreviewShareAction(std::move(services))
{
    setTitle(localizedAppString(QStringLiteral("Save as ...")));
    setImageNamed(QStringLiteral("document-export-24"));
}

void INPreviewSaveAction::perform(QWidget *window, Completion completion)
{
    const auto finish = [completion](bool done) {
        if (completion)
            completion(done);
    };
    // Without a file dialog service, a renderer or an object, the action ends at once as not done,
    // and no panel is opened.
    if (!m_services.interface || !m_services.interface->fileDialogs || !previewController() || !object()) {
        finish(false);
        return;
    }
    FilePanelOptions options;
    options.allowedTypes = { QStringLiteral("pdf") };
    options.nameFieldValue = PDFFileWriting::safeFileName(previewController()->preferredFileNameForObject(*object()));
    // The panel and a possible unprintable-characters alert answer later. The guarded pointer
    // turns a closed window into null rather than a dangling parent for later alerts.
    QPointer<QWidget> guardedWindow(window);
    m_services.interface->fileDialogs->runSavePanel(window, options, [this, guardedWindow, finish](int returnCode,
                                                                                                    const QUrl &url) {
        // A return code other than 1, or a URL that is not a local file, counts as cancelled.
        // Nothing is rendered in that case.
        if (returnCode != 1 || !url.isLocalFile()) {
            finish(false);
            return;
        }
        // Rendering happens only after the user picked a path, so a cancelled panel never costs a
        // rendering.
        renderObject(guardedWindow, [this, guardedWindow, finish, path = url.toLocalFile()](const QByteArray &pdf,
                                                                                            const QString &) {
            if (pdf.isEmpty()) {
                finish(false);
                return;
            }
            Error error;
            if (!PDFFileWriting::writePDF(pdf, path, &error)) {
                showError(guardedWindow, localizedAppString(QStringLiteral("The PDF could not be saved.")), error);
                finish(false);
                return;
            }
            finish(true);
        });
    });
}

INPreviewPrintAction::INPreviewPrintAction(SendingServices services)
    : INPreviewShareAction(std::move(services))
{
    setTitle(localizedAppString(QStringLiteral("Print")));
    setImageNamed(QStringLiteral("print-24"));
}

void INPreviewPrintAction::perform(QWidget *window, Completion completion)
{
    QPointer<QWidget> guardedWindow(window);
    // Printing needs the PDF, a print service and the defaults. If any of them is missing, the
    // completion gets false without an alert.
    renderObject(window, [this, guardedWindow, completion](const QByteArray &pdf, const QString &fileName) {
        bool printed = false;
        if (!pdf.isEmpty() && m_services.interface && m_services.interface->printing && m_services.defaults) {
            Error error;
            switch (PDFDocumentAdditions::printWithJobTitle(pdf, fileName, *m_services.interface->printing,
                                                            *m_services.defaults, &error)) {
            case INPrintService::Outcome::Printed:
                printed = true;
                break;
            case INPrintService::Outcome::Cancelled:
                break;
            case INPrintService::Outcome::Failed:
                showError(guardedWindow, localizedAppString(QStringLiteral("The document could not be printed.")), error);
                break;
            }
        }
        // The completion is reached on every outcome, including cancel and failure.
        if (completion)
            completion(printed);
    });
}

INPreviewEmailAction::INPreviewEmailAction(SendingServices services)
    : INPreviewShareAction(std::move(services))
{
    setTitle(localizedAppString(QStringLiteral("Email")));
    setImageNamed(QStringLiteral("mail-open-24"));
}

void INPreviewEmailAction::perform(QWidget *window, Completion completion)
{
    const auto finish = [completion](bool done) {
        if (completion)
            completion(done);
    };
    ManagedObjectContext *context = object() ? object()->managedObjectContext() : nullptr;
    // The sender is checked before rendering so that a database with no e-mail service fails fast,
    // with an explanation and no rendering.
    INDocumentSender *sender = context && m_services.documentSender ? m_services.documentSender(*context) : nullptr;
    if (!sender) {
        showError(window, localizedAppString(QStringLiteral("The document could not be e-mailed.")),
                  Error(Error::kAppDomain, Error::kAppCode,
                        localizedAppString(QStringLiteral("This database has no way to send e-mail."))));
        finish(false);
        return;
    }
    QPointer<QWidget> guardedWindow(window);
    renderObject(window, [this, guardedWindow, finish](const QByteArray &pdf, const QString &fileName) {
        if (pdf.isEmpty()) {
            finish(false);
            return;
        }
        // The database may have closed while the user was asked about characters that cannot print.
        ManagedObjectContext *context = object() ? object()->managedObjectContext() : nullptr;
        INDocumentSender *sender = context && m_services.documentSender ? m_services.documentSender(*context) : nullptr;
        if (!sender) {
            finish(false);
            return;
        }
        Error error;
        const QString folder = PDFFileWriting::privateTemporaryFolder(&error);
        // The file name is the one renderObject made safe. Without a temporary folder the path
        // stays empty and is treated as a failed write.
        const QString path = folder.isEmpty() ? QString() : QDir(folder).filePath(fileName);
        // A PDF that could not be written is an error: an older file of the same name is never sent instead.
        if (path.isEmpty() || !PDFFileWriting::writePDF(pdf, path, &error)) {
            showError(guardedWindow, localizedAppString(QStringLiteral("The document could not be e-mailed.")), error);
            finish(false);
            return;
        }
        // The completion now passes to the sender, which reports whether the message went out.
        sender->emailFile(path, m_recipient, m_subject, m_body, finish);
    });
}
