// The console logger: writes each message as one line to standard error (or the descriptor it was made
// for), optionally coloured per flag, context or tag. The application installs the shared instance.
// Profiles and the colour switch change only on the logger's queue; the public setters get them there.
#pragma once

#include "Logging/LGAbstractLogger.h"
#include "Logging/LGTTYLoggerColorProfile.h"

#include <QHash>

#include <vector>

class LGTTYLogger : public LGAbstractLogger
{
public:
    static const QByteArray kLoggerName; // "ambrel.logging.ttyLogger"
    static const QString kUnnamedApp;     // "<UnnamedApp>"
    // Texts shorter than this are converted on the stack.
    static constexpr qsizetype kStackBufferSize = 4096;

    // Where the lines go and what they name; the shared instance takes the process's own.
    struct Output
    {
        int fileDescriptor = 2;
        QString appName;
        qint64 processID = 0;
        LGColorMode colorMode = LGColorMode::None;
    };

    static std::shared_ptr<LGTTYLogger> sharedInstance();
    // A console logger writing elsewhere (tests, tools); the application uses the shared instance.
    explicit LGTTYLogger(const Output &output);

    void logMessage(const LGLogMessage &message) override;

    bool automaticallyAppendNewlineForCustomFormatters() const { return m_appendNewlineForCustomFormatters; }
    void setAutomaticallyAppendNewlineForCustomFormatters(bool append)
    {
        m_appendNewlineForCustomFormatters = append;
    }

    bool colorsEnabled();
    // Always queued; loads the default profiles when none are set.
    void setColorsEnabled(bool enabled);
    void setForegroundColor(std::optional<LGColor> foreground, std::optional<LGColor> background, qint32 flag,
                            qint32 context = LGTTYLoggerColorProfile::kEveryContext);
    void setForegroundColor(std::optional<LGColor> foreground, std::optional<LGColor> background,
                            const QString &tag);
    // Without a context this clears what setForegroundColor stored without one (every context).
    void clearColorsForFlag(qint32 flag, qint32 context = LGTTYLoggerColorProfile::kEveryContext);
    void clearColorsForTag(const QString &tag);
    void clearColorsForAllFlags();
    void clearColorsForAllTags();
    void clearAllColors();

    // The profiles, read through the queues (for tests and diagnostics).
    std::vector<LGTTYLoggerColorProfile> colorProfiles();

    // The time stamp of a console line: local time, "yyyy-MM-dd HH:mm:ss:SSS"; empty for a null date.
    static QByteArray timestampText(const QDateTime &timestamp);

private:
    void loadDefaultColorProfiles();
    const LGTTYLoggerColorProfile *profileFor(const LGLogMessage &message) const;

    const Output m_output;
    const QByteArray m_app;
    const QByteArray m_pid;
    bool m_colorsEnabled = false;
    std::vector<LGTTYLoggerColorProfile> m_colorProfilesArray;
    QHash<QString, LGTTYLoggerColorProfile> m_colorProfilesDict;
    bool m_appendNewlineForCustomFormatters = true;
};
