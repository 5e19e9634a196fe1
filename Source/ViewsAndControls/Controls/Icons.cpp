#include "ViewsAndControls/Controls/Icons.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

namespace Icons {

namespace {

const QString kFallbackTheme = QStringLiteral("breeze");

} // namespace

QString themeName(const QString &name)
{
    // The interface's own image names, as its windows and actions use them.
    static const QHash<QString, QString> names{
        {QStringLiteral("add_document"), QStringLiteral("document-new")},
        {QStringLiteral("add_client"), QStringLiteral("contact-new")},
        {QStringLiteral("add_supplier"), QStringLiteral("contact-new")},
        {QStringLiteral("add_addressbook"), QStringLiteral("x-office-address-book")},
        {QStringLiteral("client-csvimport-32"), QStringLiteral("document-import")},
        {QStringLiteral("add_project"), QStringLiteral("folder-new")},
        {QStringLiteral("add_item"), QStringLiteral("list-add")},
        {QStringLiteral("print-24"), QStringLiteral("document-print")},
        {QStringLiteral("NSComputer"), QStringLiteral("computer")},
        // The sidebar of the workbench.
        {QStringLiteral("clients_small"), QStringLiteral("system-users")},
        {QStringLiteral("projects_small"), QStringLiteral("view-list-details")},
        {QStringLiteral("entries_small"), QStringLiteral("document-edit")},
        {QStringLiteral("upcoming"), QStringLiteral("view-calendar-upcoming-events")},
        {QStringLiteral("layouts-16"), QStringLiteral("view-file-columns")},
        {QStringLiteral("reports-16"), QStringLiteral("office-chart-bar")},
        {QStringLiteral("settings-16"), QStringLiteral("configure")},
        {QStringLiteral("archives"), QStringLiteral("document-multiple")},
        {QStringLiteral("document-library"), QStringLiteral("folder-documents")},
        {QStringLiteral("archived-documents"), QStringLiteral("folder-open-recent")},
        {QStringLiteral("NSFolderSmart"), QStringLiteral("folder-bookmark")},
        {QStringLiteral("product_small"), QStringLiteral("package")},
        // The catalogue's import command.
        {QStringLiteral("item-csvimport-32"), QStringLiteral("document-import")},
        // The preview's share actions. A name no theme has shows nothing, after a search through every
        // folder of the themes (7 ms of the window's first pane).
        {QStringLiteral("document-export-24"), QStringLiteral("document-export")},
        {QStringLiteral("mail-open-24"), QStringLiteral("mail-send")},
        // The client's Make Default buttons (the client's first details, 19 ms of the open's first pane).
        {QStringLiteral("starred"), QStringLiteral("emblem-favorite")},
    };
    return names.value(name, name);
}

void setUpTheme()
{
    // Platforms without a desktop (offscreen, minimal) search only the resources for themes: the
    // system's icon folders hold the fallback theme.
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString &data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString icons = QDir(data).filePath(QStringLiteral("icons"));
        if (!paths.contains(icons) && QFileInfo(icons).isDir())
            paths.append(icons);
    }
    QIcon::setThemeSearchPaths(paths);
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeName(kFallbackTheme);
    QIcon::setFallbackThemeName(kFallbackTheme);
}

QIcon icon(const QString &name)
{
    static const bool themeSetUp = [] {
        setUpTheme();
        return true;
    }();
    Q_UNUSED(themeSetUp);
    return QIcon::fromTheme(themeName(name));
}

} // namespace Icons
