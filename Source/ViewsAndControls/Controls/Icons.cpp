#include "ViewsAndControls/Controls/Icons.h"

#include <QHash>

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
        {QStringLiteral("add_project"), QStringLiteral("folder-new")},
        {QStringLiteral("add_item"), QStringLiteral("list-add")},
        {QStringLiteral("print-24"), QStringLiteral("document-print")},
        {QStringLiteral("NSComputer"), QStringLiteral("computer")},
    };
    return names.value(name, name);
}

void setUpTheme()
{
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
