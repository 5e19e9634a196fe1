// The road of every "Import from CSV...": an open panel for a ".csv" or ".txt" file, then the importer's
// column-mapping window for it as a sheet of the same window, and, once that sheet ends with Import, the
// importer's own import. Each step begins only after the one before has fully ended (the panel gone, the
// sheet closed); the window is let go after its sheet unless the import keeps it. Nothing more runs once
// the flow is gone. Owned by its importer; main thread only.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

struct InterfaceServices;
class ManagedObjectContext;
class QWidget;
class VQCSVImportWindowController;

class CSVImportFlow : public QObject
{
    Q_OBJECT

public:
    // The importer's mapping window over its fields and the file, ready to show.
    using MakeWindow
        = std::function<std::unique_ptr<VQCSVImportWindowController>(ManagedObjectContext &context, const QString &path)>;
    // Takes the records of the window whose sheet ended with Import.
    using Import = std::function<void(const std::shared_ptr<VQCSVImportWindowController> &window)>;

    // `panelTitle` is the open panel's title.
    CSVImportFlow(MakeWindow makeWindow, QString panelTitle, QObject *parent = nullptr);
    ~CSVImportFlow() override;

    // The panel over `window`, then the sheet for the chosen file over the context `context` answers
    // then (none ends the flow), then `import`.
    void run(QWidget *window, InterfaceServices interface, std::function<ManagedObjectContext *()> context,
             Import import);

    // The mapping window of the last run, while it shows (for tests).
    VQCSVImportWindowController *importWindowController() const { return m_window.get(); }

private:
    void showImportWindow(QWidget *window, const InterfaceServices &interface, ManagedObjectContext &context,
                          const QString &path, Import import);

    MakeWindow m_makeWindow;
    QString m_panelTitle;
    std::shared_ptr<VQCSVImportWindowController> m_window;
};
