// Chains formatters: each gets the previous one's text, and a dropped message ends the chain. The list
// is read concurrently and changed exclusively; safe to use from any thread.
#pragma once

#include "Logging/LGLogFormatter.h"

#include <QList>

#include <memory>
#include <shared_mutex>

class LGMultiFormatter : public LGLogFormatter
{
public:
    void addFormatter(const std::shared_ptr<LGLogFormatter> &formatter);
    void removeFormatter(const std::shared_ptr<LGLogFormatter> &formatter);
    void removeAllFormatters();
    QList<std::shared_ptr<LGLogFormatter>> formatters() const;
    bool isFormattingWithFormatter(const std::shared_ptr<LGLogFormatter> &formatter) const;

    std::optional<QString> formatLogMessage(const LGLogMessage &message) override;
    static LGLogMessage logMessageForLine(const QString &line, const LGLogMessage &originalMessage);

private:
    mutable std::shared_mutex m_lock;
    QList<std::shared_ptr<LGLogFormatter>> m_formatters;
};
