#include "HTTP/Core/HTTPConfig.h"

#include <QDir>

HTTPConfig::HTTPConfig(std::weak_ptr<HTTPServer> server, const QString &documentRoot, std::shared_ptr<DispatchQueue> queue)
    : m_server(std::move(server))
    , m_documentRoot(standardizedPath(documentRoot))
    , m_queue(std::move(queue))
{ }

QString HTTPConfig::standardizedPath(const QString &path)
{
    if (path.isEmpty())
        return path;
    QString clean = QDir::cleanPath(path);
    // cleanPath keeps ".." that climb above the root ("/../x"): those stay at the root.
    while (clean.startsWith(QLatin1String("/..")))
        clean = clean.mid(3).isEmpty() ? QStringLiteral("/") : clean.mid(3);
    return clean;
}
