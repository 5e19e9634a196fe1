#include "Workbench/EndToEnd/TopLevelWindowEvents.h"

#include <xcb/xcb.h>

#include <cstdlib>

TopLevelWindowEvents::TopLevelWindowEvents(const QString &display)
    : m_connection(xcb_connect(display.toLocal8Bit().constData(), nullptr))
{
    if (!isConnected())
        return;
    // Without a window manager the top-level windows are the root's children, whose showing and
    // going the root's substructure notices report.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Checked, so that the notices are asked for before the constructor returns.
    xcb_generic_error_t *error
        = xcb_request_check(m_connection, xcb_change_window_attributes_checked(m_connection, root, XCB_CW_EVENT_MASK, &mask));
    std::free(error);
}

TopLevelWindowEvents::~TopLevelWindowEvents()
{
    xcb_disconnect(m_connection);
}

bool TopLevelWindowEvents::isConnected() const
{
    return xcb_connection_has_error(m_connection) == 0;
}

bool TopLevelWindowEvents::aWindowShowedAndWent()
{
    readNotices();
    return m_went;
}

void TopLevelWindowEvents::readNotices()
{
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        switch (event->response_type & 0x7f) {
        case XCB_MAP_NOTIFY: {
            const auto *map = reinterpret_cast<const xcb_map_notify_event_t *>(event);
            // Menus, completions and tool tips bypass the window manager; windows do not.
            if (!map->override_redirect)
                m_shown.insert(map->window);
            break;
        }
        case XCB_UNMAP_NOTIFY:
            m_went = m_shown.remove(reinterpret_cast<const xcb_unmap_notify_event_t *>(event)->window) || m_went;
            break;
        case XCB_DESTROY_NOTIFY:
            m_went = m_shown.remove(reinterpret_cast<const xcb_destroy_notify_event_t *>(event)->window) || m_went;
            break;
        default:
            break;
        }
        std::free(event);
    }
}
