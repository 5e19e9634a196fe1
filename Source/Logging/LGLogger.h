// The interface of every logger the logging facade delivers to. The facade calls each logger's
// operations on that logger's own serial queue, never two at once. Held by shared_ptr.
#pragma once

#include "Logging/LGLogFormatter.h"
#include "Logging/LGLogMessage.h"
#include "Platform/Dispatch/DispatchQueue.h"

#include <memory>

class LGLogger : public std::enable_shared_from_this<LGLogger>
{
public:
    virtual ~LGLogger() = default;

    virtual void logMessage(const LGLogMessage &message) = 0;
    virtual std::shared_ptr<LGLogFormatter> logFormatter() = 0;
    virtual void setLogFormatter(std::shared_ptr<LGLogFormatter> formatter) = 0;

    // Optional steps; the defaults do nothing.
    virtual void didAddLogger() { }
    virtual void willRemoveLogger() { }
    virtual void flush() { }
    // The queue to serve the logger on; null lets the facade make one labelled with loggerName().
    virtual std::shared_ptr<DispatchQueue> loggerQueue() { return nullptr; }
    virtual QByteArray loggerName() const { return {}; }
};
