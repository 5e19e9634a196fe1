// What the rolling file logger needs from the keeper of its folder: the log files newest first and a new
// file to write. Called on the file logger's queue.
#pragma once

#include "Logging/LGLogFileInfo.h"

#include <QList>

class LGLogFileManager
{
public:
    virtual ~LGLogFileManager() = default;
    virtual QList<LGLogFileInfo> sortedLogFileInfos() = 0;
    // The path of a new, empty log file, or an empty string when none could be made.
    virtual QString createNewLogFile() = 0;
    virtual void didArchiveLogFile(const QString &path) { Q_UNUSED(path); }
    virtual void didRollAndArchiveLogFile(const QString &path) { Q_UNUSED(path); }
};
