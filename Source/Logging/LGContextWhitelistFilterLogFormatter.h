// Passes only messages whose context is on its list, unchanged; drops the rest. Any thread.
#pragma once

#include "Logging/LGLogFormatter.h"
#include "Logging/LGLoggingContextSet.h"

class LGContextWhitelistFilterLogFormatter : public LGLogFormatter
{
public:
    void addToWhitelist(qint32 context) { m_contextSet.addToSet(context); }
    void removeFromWhitelist(qint32 context) { m_contextSet.removeFromSet(context); }
    QList<qint32> whitelist() const { return m_contextSet.currentSet(); }
    bool isOnWhitelist(qint32 context) const { return m_contextSet.isInSet(context); }

    std::optional<QString> formatLogMessage(const LGLogMessage &message) override;

private:
    LGLoggingContextSet m_contextSet;
};
