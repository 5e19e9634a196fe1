// The settings section of a workbench: a list of the settings pages of the open database; choosing one
// shows its page as the only detail view. Each page is made once per workbench (by the class its
// description names, with its interface name) and kept. Main thread only.
#pragma once

#include "Workbench/Content/INWorkbenchContentController.h"

#include <QHash>
#include <QVariantMap>

#include <functional>

class INWorkbenchSettingsController : public INWorkbenchContentController
{
    Q_OBJECT

public:
    // Makes a page for a workbench with its interface name.
    using PageFactory
        = std::function<INWorkbenchDetailViewController *(INWorkbench *workbench, const QString &nibName)>;

    explicit INWorkbenchSettingsController(INWorkbench *workbench, QObject *parent = nullptr);
    ~INWorkbenchSettingsController() override;

    // Registers this pane under its key and the page classes built, by class name.
    static void registerController();
    static void registerPageClass(const QString &className, PageFactory factory);

    // The page descriptions ("title", "identifier", "relevance", "desc", "image", "nib", "class"), in
    // their order; only pages whose class is built are listed.
    const QVariantList &settings() const { return m_settings; }
    // The first description with the identifier, or an empty map.
    QVariantMap settingforIdentifier(const QString &identifier) const;
    // The page of the description, made on first request (titled with its "title") and kept; null when
    // its class is not built.
    INWorkbenchDetailViewController *controllerForSetting(const QVariantMap &setting);
    INWorkbenchDetailViewController *controllerForSettingWithIdentifier(const QString &identifier);
    // Shows the page of the identifier (selecting its row).
    bool selectSettingWithIdentifier(const QString &identifier);

    QStringList availableSortDescriptorKeyPaths() const override;
    QList<ArrangedColumn> columns() const override;
    void updateDetailViewControllersWithRepresentedObject(const QVariant &object) override;

protected:
    void viewDidLoad() override;

private:
    QVariantList m_settings;
    QHash<QString, INWorkbenchDetailViewController *> m_controllers; // by interface name; children of this
};
