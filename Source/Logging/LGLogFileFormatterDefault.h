// The file logger's default line: the message's local time stamp, two blanks and the text.
// Stateless after construction; safe to use from any thread.
#pragma once

#include "Logging/LGLogFormatter.h"

class LGLogFileFormatterDefault : public LGLogFormatter
{
public:
    static const QString kDefaultDateFormat; // "yyyy/MM/dd HH:mm:ss:zzz"

    // An empty format means the default one (a Qt date format).
    explicit LGLogFileFormatterDefault(const QString &dateFormat = {});

    std::optional<QString> formatLogMessage(const LGLogMessage &message) override;

private:
    const QString m_dateFormat;
};
