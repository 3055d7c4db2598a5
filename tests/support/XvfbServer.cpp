/*
 * Runs an Xvfb server as a child process, takes its display number from what the server writes on
 * its output, and stops it with SIGTERM on destruction. WaitForWindow opens its own xcb connection
 * and polls the root window's direct children every 20 ms. It stops when a viewable child whose
 * _NET_WM_PID equals the given pid has a title starting with the prefix, or when the deadline
 * passes. The helpers free each xcb reply through Owned.
 */
#include "tests/support/XvfbServer.h"

#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace {

// xcb replies are allocated with malloc, so std::free is their deleter.
template <typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
Owned<Reply> Own(Reply* reply)
{
    return Owned<Reply>(reply, &std::free);
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    const auto reply =
        Own(xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr));
    // A failed intern yields XCB_ATOM_NONE, and a property lookup under it finds nothing.
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::string TextProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property)
{
    const auto reply = Own(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr));
    // Only 8-bit data is taken as text, at most 256 32-bit units (1024 bytes) of it.
    if (!reply || reply->format != 8)
        return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       size_t(xcb_get_property_value_length(reply.get())));
}

pid_t WindowPid(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property)
{
    const auto reply = Own(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    // Anything but exactly one 32-bit CARDINAL yields 0.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4)
        return 0;
    return pid_t(*static_cast<const uint32_t*>(xcb_get_property_value(reply.get())));
}

bool HasWindowTitled(xcb_connection_t* connection, pid_t pid, const std::string& prefix)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t netName = Atom(connection, "_NET_WM_NAME");
    const xcb_atom_t netPid = Atom(connection, "_NET_WM_PID");
    const auto tree = Own(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
    if (!tree)
        return false;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const auto attributes = Own(
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, children[i]), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
            WindowPid(connection, children[i], netPid) != pid)
            continue;
        std::string title = TextProperty(connection, children[i], netName);
        // Falls back to WM_NAME when _NET_WM_NAME is absent or empty.
        if (title.empty())
            title = TextProperty(connection, children[i], XCB_ATOM_WM_NAME);
        // This is a starts-with test: an empty prefix matches any title.
        if (title.rfind(prefix, 0) == 0)
            return true;
    }
    return false;
}

} // namespace

XvfbServer::XvfbServer()
    : server_({"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"})
{
    std::string number;
    // With -displayfd 1 the server prints its chosen number, e.g. "5" gives ":5". On a 30000 ms
    // timeout or an empty line, display_ stays empty.
    if (server_.ReadLine(&number, 30000) && !number.empty())
        display_ = ":" + number;
}

XvfbServer::~XvfbServer()
{
    server_.Kill(SIGTERM);
    // Reaps the server within 10000 ms after asking it to end.
    server_.Wait(10000);
}

bool XvfbServer::WaitForWindow(pid_t pid, const std::string& titlePrefix, int timeoutMs) const
{
    if (display_.empty())
        return false;
    xcb_connection_t* connection = xcb_connect(display_.c_str(), nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool shown = false;
    // The window check runs at least once, even for a timeout of 0. With 1000 ms it polls about 50
    // times, and a connection error ends the loop with false.
    while (!xcb_connection_has_error(connection) && !(shown = HasWindowTitled(connection, pid, titlePrefix)) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    xcb_disconnect(connection);
    return shown;
}
