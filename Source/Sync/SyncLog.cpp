#include "Sync/SyncLog.h"

#include "Logging/LGLog.h"

#include <mutex>

namespace {

std::mutex s_observerMutex;
SyncLog::DecisionObserver s_observer;
thread_local SyncLog::DecisionCollector *t_collector = nullptr;

QString ruleText(SPSyncDecision::Rule rule)
{
    switch (rule) {
    case SPSyncDecision::Rule::DeletionWins:
        return QStringLiteral("deletion wins");
    case SPSyncDecision::Rule::LaterStampWins:
        return QStringLiteral("later change wins");
    case SPSyncDecision::Rule::IncomingWins:
        return QStringLiteral("incoming change wins");
    }
    return {};
}

} // namespace

namespace SyncLog {

void error(const QString &text)
{
    LGLog::logText(LGLogFlag::Error, "sync", text);
}

void warning(const QString &text)
{
    LGLog::logText(LGLogFlag::Warning, "sync", text);
}

void info(const QString &text)
{
    LGLog::logText(LGLogFlag::Info, "sync", text);
}

void decision(const SPSyncDecision &decision)
{
    const QString what = decision.key.isEmpty() ? decision.objectID : decision.objectID + QLatin1Char('.') + decision.key;
    info(QStringLiteral("Sync conflict on %1: %2, kept %3 over %4")
             .arg(what, ruleText(decision.rule), decision.kept, decision.dropped));
    if (t_collector)
        t_collector->m_decisions.append(decision);
    DecisionObserver observer;
    {
        const std::lock_guard<std::mutex> lock(s_observerMutex);
        observer = s_observer;
    }
    if (observer)
        observer(decision);
}

DecisionObserver setDecisionObserver(DecisionObserver observer)
{
    const std::lock_guard<std::mutex> lock(s_observerMutex);
    return std::exchange(s_observer, std::move(observer));
}

DecisionCollector::DecisionCollector()
    : m_outer(std::exchange(t_collector, this))
{ }

DecisionCollector::~DecisionCollector()
{
    t_collector = m_outer;
}

} // namespace SyncLog
