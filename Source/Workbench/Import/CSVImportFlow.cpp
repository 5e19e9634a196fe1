/*
 * Drives one import through its steps. run checks the services and opens the file panel. Once a
 * file is chosen, a zero-delay timer calls showImportWindow. When the sheet ends, the window is
 * handed to the import action and a second timer releases it. The one piece of shared state,
 * m_window, is set in showImportWindow and reset by that later timer, so importWindowController
 * sees it only while a sheet is up. Every callback holds the flow through a QPointer and does
 * nothing once the flow is destroyed.
 */
#include "Workbench/Import/CSVImportFlow.h"

#include "Platform/Foundation/StringTables.h"
#include "ViewsAndControls/Sheets/FileDialogs.h"
#include "ViewsAndControls/Sheets/InterfaceServices.h"
#include "Workbench/Import/VQCSVImportWindowController.h"

#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

CSVImportFlow::CSVImportFlow(MakeWindow makeWindow, QString panelTitle, QObject *parent)
    : QObject(parent)
    , m_makeWindow(std::move(makeWindow))
    , m_panelTitle(std::move(panelTitle))
{
}

CSVImportFlow::~CSVImportFlow() = default;

void CSVImportFlow::run(QWidget *window, InterfaceServices interface,
                        std::function<ManagedObjectContext *()> context, Import import)
{
    // Without both a file dialog service and a sheet service there is nothing to show the steps
    // with, so the flow does nothing.
    if (!interface.fileDialogs || !interface.sheets)
        return;
    FilePanelOptions options;
    options.title = m_panelTitle;
    options.prompt = localizedAppString(QStringLiteral("Choose"));
    options.allowedTypes = { QStringLiteral("csv"), QStringLiteral("txt") };
    QPointer<CSVImportFlow> self(this);
    QPointer<QWidget> parent(window);
    interface.fileDialogs->runOpenPanel(
        window, options, [self, parent, interface, context, import](int returnCode, const QList<QUrl> &urls) {
            // Only return code 1 counts as a choice. A cancelled panel or an empty selection ends
            // the flow, and of several URLs only the first is used.
            if (!self || returnCode != 1 || urls.isEmpty())
                return;
            const QString path = urls.first().toLocalFile();
            // Once the panel is gone.
            QTimer::singleShot(0, self, [self, parent, interface, context, import, path] {
                // The context is asked for only at this point, so a document closed while the
                // panel showed answers null and no window is made.
                ManagedObjectContext *objects = self ? context() : nullptr;
                if (objects && parent)
                    self->showImportWindow(parent, interface, *objects, path, import);
            });
        });
}

void CSVImportFlow::showImportWindow(QWidget *window, const InterfaceServices &interface, ManagedObjectContext &context,
                                     const QString &path, Import import)
{
    // Each run replaces the window left by the previous run.
    m_window = m_makeWindow(context, path);
    QPointer<CSVImportFlow> self(this);
    m_window->beginSheet(window, *interface.sheets, [self, import](int returnCode) {
        if (!self)
            return;
        // Any other return code ends the sheet without importing, but the window is still released
        // below.
        if (returnCode == 1)
            import(self->m_window);
        // The window goes once its sheet has fully ended; `import` holds what it keeps alive (an action
        // may keep itself, and the flow with it) until then.
        QTimer::singleShot(0, [self, import] {
            if (self)
                self->m_window.reset();
        });
    });
}
