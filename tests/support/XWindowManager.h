#pragma once
// What a helper process on an X server asks of the window manager there:
// whether one manages the screen yet, and how it stacks the program's
// windows (_NET_CLIENT_LIST_STACKING). Needs a QGuiApplication on xcb.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <vector>

inline xcb_connection_t* XConnection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

inline xcb_window_t XRoot(xcb_connection_t* connection)
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

inline xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

inline bool HasProperty(xcb_connection_t* connection, xcb_window_t window, const char* name)
{
    const xcb_atom_t atom = Atom(connection, name);
    if (atom == XCB_ATOM_NONE)
        return false;
    xcb_get_property_reply_t* property = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr);
    const bool found = property && xcb_get_property_value_length(property) > 0;
    std::free(property);
    return found;
}

// Whether a window manager manages the screen: a window shown now gets the
// state a managing window manager gives every window it takes. Its name on
// the root window is not enough: a window manager announces itself before
// it is ready, and a window mapped meanwhile may never be managed, nor
// shown, at all.
inline bool WindowManagerManages(int deadlineMs)
{
    xcb_connection_t* connection = XConnection();
    const xcb_window_t root = XRoot(connection);
    QElapsedTimer waited;
    waited.start();
    while (!HasProperty(connection, root, "_NET_SUPPORTING_WM_CHECK")) {
        if (waited.elapsed() > deadlineMs)
            return false;
        QThread::msleep(20);
    }
    // A probe mapped too early is lost as well: it is shown afresh until
    // one is taken.
    QWidget probe;
    probe.setWindowTitle("probe");
    probe.resize(40, 30);
    while (waited.elapsed() < deadlineMs) {
        probe.show();
        QElapsedTimer shown;
        shown.start();
        while (shown.elapsed() < 1000) {
            if (HasProperty(connection, xcb_window_t(probe.winId()), "WM_STATE"))
                return true;
            QTest::qWait(20);
        }
        probe.hide();
        QTest::qWait(20);
    }
    return false;
}

// The client windows the window manager manages, bottom to top.
inline std::vector<xcb_window_t> StackingOrder()
{
    xcb_connection_t* connection = XConnection();
    const xcb_atom_t atom = Atom(connection, "_NET_CLIENT_LIST_STACKING");
    std::vector<xcb_window_t> order;
    xcb_get_property_reply_t* property = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, XRoot(connection), atom, XCB_ATOM_WINDOW, 0, 4096), nullptr);
    if (property) {
        const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(property));
        order.assign(windows, windows + xcb_get_property_value_length(property) / sizeof(xcb_window_t));
    }
    std::free(property);
    return order;
}
