// What a server hands to each of its connections: the server (not owned), the document root and the
// queue all its connections run on. A plain value; any thread.
#pragma once

#include "Platform/Dispatch/DispatchQueue.h"

#include <QString>

#include <memory>

class HTTPServer;

class HTTPConfig
{
public:
    // The root is kept in standardised form (".", ".." and doubled separators resolved, no trailing one).
    HTTPConfig(std::weak_ptr<HTTPServer> server, const QString &documentRoot, std::shared_ptr<DispatchQueue> queue = {});

    std::shared_ptr<HTTPServer> server() const { return m_server.lock(); }
    const QString &documentRoot() const { return m_documentRoot; }
    const std::shared_ptr<DispatchQueue> &queue() const { return m_queue; }

    static QString standardizedPath(const QString &path);

private:
    std::weak_ptr<HTTPServer> m_server;
    QString m_documentRoot;
    std::shared_ptr<DispatchQueue> m_queue;
};
