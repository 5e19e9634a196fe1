// The window in which the user turns a database of the previous major version into a current one
// ("V2ToV3ImporterWindow"): the old package ("ambreldb" or "ambrelsyncdb") and the new one ("ambreldb3")
// chosen in panels, an Import button and a bar that follows the import. A successful import opens the new
// database, shows the notes on the upgrade and closes the window; a failure is shown as an alert and the
// window stays for another try. Main thread only.
#pragma once

#include "Workbench/Application/INApplicationServices.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QDialog;
namespace Ui {
class V2ToV3ImporterWindow;
}

class INDBV2ToV3ImporterWindowController : public QObject
{
    Q_OBJECT

public:
    // What the window hands to the application once an import succeeded.
    struct Actions
    {
        std::function<void(const QString &packagePath)> openFile;
        std::function<void()> showUpgradeNotes; // the help at kUpgradeNotesAnchor
    };

    static inline const QString kUpgradeNotesAnchor = QStringLiteral("ambrel2-notes");
    // The pause between pressing Import and the import, so the window shows the reset bar first.
    static constexpr int kImportDelayMs = 1000;

    INDBV2ToV3ImporterWindowController(const INApplicationServices &services, Actions actions,
                                       QObject *parent = nullptr);
    ~INDBV2ToV3ImporterWindowController() override;

    QDialog *window() const;
    void showWindow();
    void orderOut();

    QString v2URL() const { return m_v2URL; }
    void setV2URL(const QString &path);
    QString v3URL() const { return m_v3URL; }
    void setV3URL(const QString &path);
    // The bar, 0 to 100.
    int progressValue() const;

    // Open and save panels on the window for the two packages.
    void browseV2URL();
    void browseV3URL();
    // Resets the bar and imports after kImportDelayMs.
    void initiateImport();
    // Imports now; true when the new database was made (and handed to openFile).
    bool import();

private:
    void updateButtons();

    INApplicationServices m_services;
    Actions m_actions;
    std::unique_ptr<Ui::V2ToV3ImporterWindow> m_ui;
    QDialog *m_window;
    QString m_v2URL;
    QString m_v3URL;
    bool m_importing = false;
};
