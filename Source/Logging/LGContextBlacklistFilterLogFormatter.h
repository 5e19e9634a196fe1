// Drops messages whose context is on its list; passes the rest unchanged. Any thread.
#pragma once

#include "Logging/LGLogFormatter.h"
#include "Logging/LGLoggingContextSet.h"

class LGContextBlacklistFilterLogFormatter : public LGLogFormatter
{
public:
    void addToBlacklist(qint32 context) { m_contextSet.addToSet(context); }
    void removeFromBlacklist(qint32 context) { m_contextSet.removeFromSet(context); }
    QList<qint32> blacklist() const { return m_contextSet.currentSet(); }
    bool isOnBlacklist(qint32 context) const { return m_contextSet.isInSet(context); }

    std::optional<QString> formatLogMessage(const LGLogMessage &message) override;

private:
    LGLoggingContextSet m_contextSet;
};
