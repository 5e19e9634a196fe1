// The layouts pane of the workbench ("INWorkbenchLayoutController"): the layouts of the database,
// filtered by scope and sorted by name or scope, the selected one in the layout edit page. Its commands
// duplicate, export, import, download and delete layouts (the row's context menu; import and download
// also when nothing is selected). A layout's edits reach its package when the selection moves away
// from it (a failure is shown) and when the window closes (a failure is logged, closing goes on). Made
// by the workbench through the registry of content controllers; main thread only.
#pragma once

#include "Platform/Core/Error.h"
#include "Workbench/Content/INWorkbenchContentController.h"

#include <QPointer>
#include <QSet>
#include <QUrl>

#include <functional>

class INLayoutEditViewController;
class MOLayout;

class INWorkbenchLayoutController : public INWorkbenchContentController
{
    Q_OBJECT

public:
    // What the pane gives the sheet of downloadable layouts, which lives in the designer's library.
    struct DepotHooks
    {
        std::function<QSet<QString>()> existingLayoutSources;
        // A downloaded layout package unpacked into `folder`, which may be gone once this returns.
        std::function<void(const QString &folder, const QUrl &source)> install;
        std::function<void(const Error &)> fail;
    };
    // Shows the sheet on `parent` (it deletes itself when closed); the library hands it at start-up.
    using DepotSheetFactory = std::function<QWidget *(QWidget *parent, DepotHooks hooks)>;
    // Process-wide; without one the pane offers no download.
    static void setDepotSheetFactory(DepotSheetFactory factory);
    static bool canDownloadLayouts();
    // The name prefix of the parameters that remember where a layout was downloaded from.
    static const QString kDownloadedLayoutParameterPrefix;

    explicit INWorkbenchLayoutController(INWorkbench *workbench, QObject *parent = nullptr);
    ~INWorkbenchLayoutController() override;

    // Registers the pane under its class name with the registry of content controllers.
    static void registerController();

    QString entityName() const override;
    QList<ArrangedColumn> columns() const override;
    QStringList searchKeyPaths() const override { return { QStringLiteral("name") }; }
    // "name" and "scope".
    QStringList availableSortDescriptorKeyPaths() const override;
    // One filter per layout scope, in the order of the scopes.
    static FilterGroups filterGroups();

    // The detail page; a layout designer shows its view in it.
    INLayoutEditViewController *editViewController() const { return m_editViewController; }

    // The commands; each acts on the last layout a command applies to (the clicked row or the selection).
    void duplicateSelection();
    void exportSelection();
    void importLayout();
    void deleteSelection();
    // Installs the layout file (a package or an archived layout) and selects it; a refusal is shown.
    MOLayout *importLayoutFromPath(const QString &path);
    // Shows the sheet of downloadable layouts (once: again it comes to the front).
    void downloadLayouts();
    QWidget *depotSheet() const { return m_depotSheet; }
    // Installs a downloaded package unpacked into `folder` (a layout package, or archived layouts of the
    // previous version), remembers its source and selects the last; each refusal is shown.
    QList<MOLayout *> installDownloadedLayouts(const QString &folder, const QUrl &source);
    // The sources of the downloaded layouts this database still holds.
    QSet<QString> downloadedLayoutSources() const;

    INWorkbenchActionGroups emptySelectionActions() const override;
    QMenu *contextMenuForRow(int row) override;
    void updateDetailViewControllersWithRepresentedObject(const QVariant &object) override;

protected:
    void viewDidLoad() override;
    void workbenchWillClose(const Notification &notification) override;

private:
    MOLayout *commandLayout() const;
    // Writes the edits of the layouts to their packages; each failure is shown.
    void saveContentOfLayouts(const QVariantList &layouts);
    void presentError(const Error &error);

    INLayoutEditViewController *m_editViewController;
    QVariantList m_shownLayouts; // the selection whose edits are saved when it changes
    QMenu *m_contextMenu = nullptr;
    QPointer<QWidget> m_depotSheet;
};
