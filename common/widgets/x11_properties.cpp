/*
 * Reads and writes window properties and sends window manager requests over the X connection Qt
 * already holds. The functions that talk to the server fetch that connection anew and give an
 * empty or false result without one, so callers need no platform check. Where several values are
 * read, the requests go out together before the first reply is awaited, which saves round trips.
 * Writes and messages are flushed at once, and true then means sent, not obeyed. PropertyChanges
 * and CloseRequests look up their atoms once, when made, and afterwards only compare incoming
 * events with them.
 */
#include "common/widgets/x11_properties.h"

#include "common/widgets/window_forward_rules.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace ondara::x11 {

namespace {

// xcb allocates replies with malloc and leaves them to the caller, so they go back through free,
// not delete.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

// Null on another platform and also once the connection has failed. The connection belongs to Qt,
// so nobody here may disconnect it.
xcb_connection_t* Connection() {
    // The offscreen platform answers as X11 too, without a connection.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return nullptr;
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    return connection != nullptr && xcb_connection_has_error(connection) == 0 ? connection : nullptr;
}

// kRoot is a marker, compared before the pointer is followed. For a real window, winId() creates
// the native window if there is none yet, so a caller that must not cause that checks handle()
// first.
xcb_window_t IdOf(xcb_connection_t* connection, const QWindow* window) {
    if (window != kRoot) {
        return static_cast<xcb_window_t>(window->winId());
    }
    // The root is that of the first screen the server lists, or none where it lists no screen.
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    return screens.rem > 0 ? screens.data->root : xcb_window_t{XCB_WINDOW_NONE};
}

// The atoms of the names, asked for together; XCB_ATOM_NONE for a name the server does not know
// yet where `onlyIfExists` (no property can then have it).
std::vector<xcb_atom_t> Atoms(xcb_connection_t* connection, const std::vector<const char*>& names,
                              bool onlyIfExists) {
    // The result has one atom for each name, in the same order, a failed lookup included. Callers
    // rely on this when they index it or take front() without a check.
    std::vector<xcb_intern_atom_cookie_t> cookies;
    cookies.reserve(names.size());
    for (const char* name : names) {
        cookies.push_back(xcb_intern_atom(connection, onlyIfExists ? 1 : 0,
                                          static_cast<std::uint16_t>(std::strlen(name)), name));
    }
    std::vector<xcb_atom_t> atoms;
    atoms.reserve(names.size());
    // The replies are awaited only after the last request has gone out, so many names cost about
    // one round trip instead of one each.
    for (const xcb_intern_atom_cookie_t cookie : cookies) {
        const ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
        atoms.push_back(reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE});
    }
    return atoms;
}

} // namespace

// Gives one entry for each query, in the same order; an entry is empty where the word could not be
// read. Two queries of which only the first has its property give {value, nullopt}. No queries
// give an empty vector, on which front() must not be called.
std::vector<std::optional<std::uint32_t>> ReadWords(const std::vector<WordQuery>& queries) {
    std::vector<std::optional<std::uint32_t>> words(queries.size());
    xcb_connection_t* connection = Connection();
    if (connection == nullptr) {
        return words;
    }
    std::vector<const char*> names;
    names.reserve(queries.size());
    for (const WordQuery& query : queries) {
        names.push_back(query.name);
    }
    const std::vector<xcb_atom_t> atoms = Atoms(connection, names, true);
    std::vector<std::optional<xcb_get_property_cookie_t>> cookies(queries.size());
    for (std::size_t i = 0; i < queries.size(); ++i) {
        // A name the server does not know gets no request, and its empty cookie marks it to be
        // skipped below.
        if (atoms[i] != XCB_ATOM_NONE) {
            // The offset and length count 32-bit units, so 0 and 1 ask for the first word only.
            // The 0 before the window leaves the property in place after the read.
            cookies[i] = xcb_get_property(connection, 0, IdOf(connection, queries[i].window), atoms[i],
                                          XCB_GET_PROPERTY_TYPE_ANY, 0, 1);
        }
    }
    for (std::size_t i = 0; i < queries.size(); ++i) {
        if (!cookies[i]) {
            continue;
        }
        // The null last argument drops the error, so a window destroyed in the meantime shows up
        // only as a null reply.
        const ReplyPtr<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(connection, *cookies[i], nullptr));
        // A missing property comes back with format 0, and text with format 8. The value length is
        // in bytes, so 4 is one whole word.
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 4) {
            std::uint32_t word = 0;
            std::memcpy(&word, xcb_get_property_value(reply.get()), sizeof word);
            words[i] = word;
        }
    }
    return words;
}

// The message goes to the root window, where the window manager listens for it; `window` is only
// what the message is about. What the five words mean depends on `name`.
bool SendToWindowManager(const QWindow* window, const char* name, const std::array<std::uint32_t, 5>& data) {
    xcb_connection_t* connection = Connection();
    if (connection == nullptr) {
        return false;
    }
    const xcb_atom_t type = Atoms(connection, {name}, false).front();
    const xcb_window_t root = IdOf(connection, kRoot);
    if (type == XCB_ATOM_NONE || root == XCB_WINDOW_NONE) {
        return false;
    }
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = IdOf(connection, window);
    message.type = type;
    // Five words of 4 bytes, 20 in all, fill the message's data exactly.
    std::memcpy(message.data.data32, data.data(), sizeof message.data.data32);
    // The event is always 32 bytes; xcb_send_event copies that many.
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
    return true;
}

// Works in two passes: first it finds which window holds the time for each top-level window, then
// it reads the times there. Atoms are only looked up, not created, since a name the server does
// not know cannot have been written.
std::optional<std::uint32_t> LastUserTime() {
    xcb_connection_t* connection = Connection();
    if (connection == nullptr) {
        return std::nullopt;
    }
    const std::vector<xcb_atom_t> atoms =
        Atoms(connection, {"_NET_WM_USER_TIME", "_NET_WM_USER_TIME_WINDOW"}, true);
    if (atoms[0] == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    std::vector<xcb_window_t> windows;
    // Windows without a native handle are left out, as winId() would create one just to be asked.
    for (const QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->handle() != nullptr) {
            windows.push_back(static_cast<xcb_window_t>(window->winId()));
        }
    }
    // Qt keeps the time on a window of its own where the window manager supports that.
    if (atoms[1] != XCB_ATOM_NONE) {
        std::vector<xcb_get_property_cookie_t> cookies;
        for (const xcb_window_t window : windows) {
            cookies.push_back(xcb_get_property(connection, 0, window, atoms[1], XCB_ATOM_WINDOW, 0, 1));
        }
        for (std::size_t i = 0; i < windows.size(); ++i) {
            const ReplyPtr<xcb_get_property_reply_t> reply(
                xcb_get_property_reply(connection, cookies[i], nullptr));
            if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 4) {
                // The id is replaced in place by that of the window holding the time. With windows
                // {A, B} where only A names such a window T, the second pass reads {T, B}; B is
                // asked for the time itself.
                std::memcpy(&windows[i], xcb_get_property_value(reply.get()), sizeof windows[i]);
            }
        }
    }
    std::vector<xcb_get_property_cookie_t> cookies;
    for (const xcb_window_t window : windows) {
        cookies.push_back(xcb_get_property(connection, 0, window, atoms[0], XCB_ATOM_CARDINAL, 0, 1));
    }
    std::vector<std::uint32_t> times;
    for (const xcb_get_property_cookie_t cookie : cookies) {
        const ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 4) {
            std::uint32_t time = 0;
            std::memcpy(&time, xcb_get_property_value(reply.get()), sizeof time);
            times.push_back(time);
        }
    }
    // The list is empty where no window has a time yet, so NewestTime is called with no values
    // too.
    return NewestTime(times);
}

// Must choose the same window as LastUserTime does, or the time written here would not be the one
// read back there. The atoms are created if need be, because this may be the first write.
bool WriteUserTime(const QWindow& window, std::uint32_t time) {
    xcb_connection_t* connection = Connection();
    if (connection == nullptr) {
        return false;
    }
    const std::vector<xcb_atom_t> atoms =
        Atoms(connection, {"_NET_WM_USER_TIME", "_NET_WM_USER_TIME_WINDOW"}, false);
    if (atoms[0] == XCB_ATOM_NONE) {
        return false;
    }
    xcb_window_t id = IdOf(connection, &window);
    // Qt keeps the time on a window of its own where the window manager supports that.
    if (atoms[1] != XCB_ATOM_NONE) {
        const ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, id, atoms[1], XCB_ATOM_WINDOW, 0, 1), nullptr));
        // Without a usable answer `id` stays the window itself, and the time is written there.
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 4) {
            std::memcpy(&id, xcb_get_property_value(reply.get()), sizeof id);
        }
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atoms[0], XCB_ATOM_CARDINAL, 32, 1, &time);
    xcb_flush(connection);
    return true;
}

// The atoms are created where missing, so that a property first set later by another program is
// still recognized. Without a connection the list stays empty and Among answers false.
PropertyChanges::PropertyChanges(const std::vector<const char*>& names) {
    if (xcb_connection_t* connection = Connection()) {
        for (const xcb_atom_t atom : Atoms(connection, names, false)) {
            m_atoms.push_back(atom);
        }
    }
}

// The event type is checked before the cast, because `message` points to an xcb event only for
// that type.
bool PropertyChanges::Among(const QByteArray& eventType, const void* message) const {
    if (m_atoms.empty() || eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event another client sent.
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) {
        return false;
    }
    // Only the property's name is compared. A change on any window counts, and so does a deletion,
    // so the caller has to read the value again.
    const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
    return std::find(m_atoms.begin(), m_atoms.end(), change->atom) != m_atoms.end();
}

// Both atoms come from one lookup. WindowOf tests m_protocols first, so where that is none no
// event is taken for a close request.
CloseRequests::CloseRequests() {
    if (xcb_connection_t* connection = Connection()) {
        const std::vector<xcb_atom_t> atoms = Atoms(connection, {"WM_PROTOCOLS", "WM_DELETE_WINDOW"}, false);
        m_protocols = atoms[0];
        m_delete = atoms[1];
    }
}

// Only recognizes the request and names its window; the event is left unchanged, and what becomes
// of it is up to the caller.
std::optional<std::uint32_t> CloseRequests::WindowOf(const QByteArray& eventType, const void* message) const {
    if (m_protocols == XCB_ATOM_NONE || eventType != "xcb_generic_event_t") {
        return std::nullopt;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // A close request is sent by another client, so its top bit is set: 0xa1 & 0x7f gives 0x21,
    // which is 33, XCB_CLIENT_MESSAGE. Without the mask it would not match.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) {
        return std::nullopt;
    }
    const auto* request = static_cast<const xcb_client_message_event_t*>(message);
    // WM_PROTOCOLS messages also carry other requests, such as a ping or an offer of the focus, so
    // the first data word has to name the close. The format is checked first, as data32 holds
    // words only for 32.
    if (request->format != 32 || request->type != m_protocols || request->data.data32[0] != m_delete) {
        return std::nullopt;
    }
    return request->window;
}

// An empty list may mean no connection, an unknown name, a missing property or one of another
// format; the caller cannot tell these apart.
std::vector<std::uint32_t> ReadList(const QWindow* window, const char* name) {
    std::vector<std::uint32_t> values;
    xcb_connection_t* connection = Connection();
    if (connection == nullptr) {
        return values;
    }
    const xcb_atom_t atom = Atoms(connection, {name}, true).front();
    if (atom == XCB_ATOM_NONE) {
        return values;
    }
    // Far more than a desktop's windows.
    constexpr std::uint32_t kMostValues = 4096;
    // The limit counts 32-bit values, so at most 16384 bytes come back, and a longer list is cut
    // there without notice.
    const ReplyPtr<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, IdOf(connection, window), atom,
                                                XCB_GET_PROPERTY_TYPE_ANY, 0, kMostValues),
                               nullptr));
    if (!reply || reply->format != 32) {
        return values;
    }
    const auto* words = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 12 bytes make 3 values.
    values.assign(words, words + xcb_get_property_value_length(reply.get()) / 4);
    return values;
}

// The name takes two steps: the root window's property gives the id of a window the window manager
// keeps, and the name is read from that window.
std::string WindowManagerName() {
    xcb_connection_t* connection = Connection();
    if (connection == nullptr) {
        return {};
    }
    const std::optional<std::uint32_t> check = ReadWords({{kRoot, "_NET_SUPPORTING_WM_CHECK"}}).front();
    const xcb_atom_t name = Atoms(connection, {"_NET_WM_NAME"}, true).front();
    if (!check || name == XCB_ATOM_NONE) {
        return {};
    }
    // Far longer than a window manager's name.
    constexpr std::uint32_t kMostWords = 64;
    // The limit counts 32-bit units even for text, so 64 allows 256 bytes. If the window is gone,
    // the reply is null and the name empty.
    const ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, *check, name, XCB_GET_PROPERTY_TYPE_ANY, 0, kMostWords),
        nullptr));
    if (!reply || reply->format != 8) {
        return {};
    }
    // Built with an explicit length, since property text has no terminating zero.
    return {static_cast<const char*>(xcb_get_property_value(reply.get())),
            static_cast<std::size_t>(xcb_get_property_value_length(reply.get()))};
}

// Sent to the root as an event, not asked with xcb_configure_window: a window manager that puts
// windows in frames leaves the two without a common parent, and the server would refuse to stack
// one against the other. `sibling` is a raw window id.
bool Restack(const QWindow& window, std::uint32_t sibling, bool above) {
    xcb_connection_t* connection = Connection();
    if (connection == nullptr) {
        return false;
    }
    const xcb_window_t root = IdOf(connection, kRoot);
    // xcb_send_event copies 32 bytes, more than this event's structure holds.
    union {
        xcb_configure_request_event_t request;
        char bytes[32];
    } event{};
    static_assert(sizeof event == 32);
    event.request.response_type = XCB_CONFIGURE_REQUEST;
    event.request.stack_mode = above ? XCB_STACK_MODE_ABOVE : XCB_STACK_MODE_BELOW;
    event.request.parent = root;
    event.request.window = IdOf(connection, &window);
    event.request.sibling = sibling;
    // Only the fields named in the mask count, so the position and size left at zero do not move
    // or shrink the window.
    event.request.value_mask = XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE;
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT, event.bytes);
    xcb_flush(connection);
    return true;
}

// The property is kept up to date by the window manager, so just after SendWindowState this may
// still give the old state.
bool HasWindowState(const QWindow& window, const char* state) {
    xcb_connection_t* connection = Connection();
    if (connection == nullptr) {
        return false;
    }
    // If the server does not know the state's name, no window can have it, and the answer is false
    // without reading the property.
    const std::vector<xcb_atom_t> atoms = Atoms(connection, {"_NET_WM_STATE", state}, true);
    if (atoms[0] == XCB_ATOM_NONE || atoms[1] == XCB_ATOM_NONE) {
        return false;
    }
    // Far more than the states EWMH names.
    constexpr std::uint32_t kMostStates = 64;
    const ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, IdOf(connection, &window), atoms[0], XCB_ATOM_ATOM, 0, kMostStates),
        nullptr));
    if (!reply || reply->format != 32) {
        return false;
    }
    const auto* states = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    // Bytes again: 8 bytes are two states. An empty property gives 0, and the search then ends at
    // once with false.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::find(states, states + count, atoms[1]) != states + count;
}

// Asks the server, not Qt. Empty means unknown: there is no connection, or the server no longer
// has the window.
std::optional<bool> Mapped(const QWindow& window) {
    xcb_connection_t* connection = Connection();
    if (connection == nullptr) {
        return std::nullopt;
    }
    const ReplyPtr<xcb_get_window_attributes_reply_t> reply(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, IdOf(connection, &window)), nullptr));
    if (!reply) {
        return std::nullopt;
    }
    // A window mapped inside an unmapped parent is reported as unviewable, and counts as mapped
    // here.
    return reply->map_state != XCB_MAP_STATE_UNMAPPED;
}

// The desktop goes first, so that the window is already assigned there when it comes back. The
// result is Map's alone; whether the messages before it were sent is not looked at.
bool AskToRestore(const QWindow& window, std::optional<std::uint32_t> desktop) {
    xcb_connection_t* connection = Connection();
    if (connection == nullptr) {
        return false;
    }
    // EWMH: the request comes from the application (1).
    if (desktop) {
        SendToWindowManager(&window, "_NET_WM_DESKTOP", {*desktop, 1, 0, 0, 0});
    }
    constexpr std::uint32_t kNormal = kNormalState;
    SendToWindowManager(&window, "WM_CHANGE_STATE", {kNormal, 0, 0, 0, 0});
    // The window manager reads the requests in this order: one that took the change of state
    // finds the window no longer iconic as the map request comes, and leaves it (openbox would
    // take a map request of an iconic window for the user's activation).
    return Map(window);
}

bool Map(const QWindow& window) {
    xcb_connection_t* connection = Connection();
    if (connection == nullptr) {
        return false;
    }
    // Under a window manager the server passes this request on to it, so the window may not be
    // mapped yet when the call returns.
    xcb_map_window(connection, IdOf(connection, &window));
    xcb_flush(connection);
    return true;
}

// Asks by message and does not write the property, because the window manager owns _NET_WM_STATE
// while the window is managed.
bool SendWindowState(const QWindow& window, const char* state, bool add) {
    xcb_connection_t* connection = Connection();
    if (connection == nullptr) {
        return false;
    }
    // The state travels as an atom in the message data, so it is created where missing; if that
    // fails, nothing is sent.
    const xcb_atom_t atom = Atoms(connection, {state}, false).front();
    // EWMH: 1 adds, 0 removes; the request comes from the application (1).
    return atom != XCB_ATOM_NONE &&
           SendToWindowManager(&window, "_NET_WM_STATE", {add ? 1u : 0u, atom, 0, 1, 0});
}

// Changes only what the window manager reads; Qt's own transientParent() stays as it was.
bool WriteTransientFor(const QWindow& window, const QWindow& owner) {
    xcb_connection_t* connection = Connection();
    if (connection == nullptr) {
        return false;
    }
    const xcb_window_t id = IdOf(connection, &owner);
    // Both atoms are predefined by X, so no lookup is needed. The old owner is replaced, and the
    // id is copied into the request, so a local variable is enough.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, IdOf(connection, &window),
                        XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &id);
    xcb_flush(connection);
    return true;
}

} // namespace ondara::x11
