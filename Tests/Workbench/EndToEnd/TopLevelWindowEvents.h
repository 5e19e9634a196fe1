// Follows the top-level windows that show and go on an X display, from the server's own notices rather
// than by looking now and then: a window that shows for a moment between two looks is not missed. Owned
// by a test; the test's thread only.
#pragma once

#include <QSet>
#include <QString>

struct xcb_connection_t;

class TopLevelWindowEvents
{
public:
    // Follows from now on the windows of `display` (":N").
    explicit TopLevelWindowEvents(const QString &display);
    ~TopLevelWindowEvents();
    TopLevelWindowEvents(const TopLevelWindowEvents &) = delete;
    TopLevelWindowEvents &operator=(const TopLevelWindowEvents &) = delete;

    bool isConnected() const;
    // Whether a window (not a menu or other pop-up) that showed since construction has gone again.
    bool aWindowShowedAndWent();

private:
    void readNotices();

    xcb_connection_t *m_connection = nullptr;
    QSet<quint32> m_shown;
    bool m_went = false;
};
