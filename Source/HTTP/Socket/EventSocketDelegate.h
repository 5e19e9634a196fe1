// What an EventSocket tells its owner. Every callback runs on the socket's delegate queue and is
// optional: the defaults do nothing (and the time-out questions grant no extension).
#pragma once

#include "Platform/Core/Error.h"
#include "Platform/Dispatch/DispatchQueue.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class EventSocket;

class EventSocketDelegate
{
public:
    virtual ~EventSocketDelegate() = default;

    // The queue for a connection about to be accepted (null: a new one of its own).
    virtual std::shared_ptr<DispatchQueue> newSocketQueueForConnection(const QByteArray &address, EventSocket &listener);
    // The delegate must keep the new socket.
    virtual void socketDidAcceptNewSocket(EventSocket &listener, std::shared_ptr<EventSocket> newSocket);
    virtual void socketDidConnectToHost(EventSocket &socket, const QString &host, quint16 port);
    virtual void socketDidReadData(EventSocket &socket, const QByteArray &data, long tag);
    virtual void socketDidReadPartialData(EventSocket &socket, quint64 length, long tag);
    // Extra seconds for a read that timed out; 0 or less lets it fail.
    virtual double socketShouldTimeoutRead(EventSocket &socket, long tag, double elapsed, quint64 bytesDone);
    virtual void socketDidWriteData(EventSocket &socket, long tag);
    virtual void socketDidWritePartialData(EventSocket &socket, quint64 length, long tag);
    virtual double socketShouldTimeoutWrite(EventSocket &socket, long tag, double elapsed, quint64 bytesDone);
    virtual void socketDidCloseReadStream(EventSocket &socket);
    virtual void socketDidSecure(EventSocket &socket);
    // Manual trust evaluation (clients): answer through the handler, once, from any thread. Returns
    // false when the delegate does not evaluate trust.
    virtual bool socketDidReceiveTrust(EventSocket &socket, const QList<QByteArray> &peerCertificatesDER,
                                       std::function<void(bool)> completionHandler);
    // The socket is null when the close came from its destruction; the error is null for a requested close.
    virtual void socketDidDisconnect(EventSocket *socket, const Error &error);
};
