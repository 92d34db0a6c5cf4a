/*
 * Follows an X display over an xcb connection of its own: which top-level windows appear, what
 * their properties say, who has the focus, and whether programs answer pings. HandleEventsUntil is
 * the one place that reads events; it turns them into members such as m_made and m_answered, which
 * the methods then compare or return. Methods that report collected sizes, focus changes or input
 * first make a round trip, which brings in the events sent before it. HoldAtNextWindow runs the
 * same loop in a thread, and NextWindow and SendPing join that thread before they go on with the
 * shared state.
 */
#include "tests/x11/display_watch.h"

#include "tests/support/test_env.h"
#include "tests/x11/display_program.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <poll.h>
#include <utility>

namespace ondara::test {

namespace {

using Clock = std::chrono::steady_clock;

// A ping's stamps start well away from the server's times a window manager's pings carry.
constexpr std::uint32_t kFirstPing = 0x7a000000u;

// The cookie an authorization file (Xauthority's format: fields each with a big-endian 16-bit
// length) holds for the display ":N": its name and data.
std::optional<std::pair<std::string, std::string>> CookieFor(const std::string& display,
                                                             const std::string& authority) {
    const std::string file = ReadFile(authority);
    const std::string number = display.substr(display.find(':') + 1);
    std::size_t at = 2; // the address family
    // Reads the field at `at` and steps past it: length bytes 0x00 0x12 mean 18, so the next field
    // starts 20 bytes on. A length that runs past the end of the file gives nothing and leaves
    // `at` alone.
    const auto field = [&]() -> std::optional<std::string> {
        if (at + 2 > file.size()) {
            return std::nullopt;
        }
        const std::size_t length = (std::size_t(static_cast<unsigned char>(file[at])) << 8) |
                                   static_cast<unsigned char>(file[at + 1]);
        if (at + 2 + length > file.size()) {
            return std::nullopt;
        }
        std::string value = file.substr(at + 2, length);
        at += 2 + length;
        return value;
    };
    // One record a turn: address, display number, name, data. The address is read only to get past
    // it, so the first record with the right number is taken whatever its host.
    for (;;) {
        const std::optional<std::string> address = field();
        const std::optional<std::string> displayNumber = field();
        const std::optional<std::string> name = field();
        const std::optional<std::string> data = field();
        if (!address || !displayNumber || !name || !data) {
            return std::nullopt;
        }
        // A record with an empty number fits any display.
        if (displayNumber->empty() || *displayNumber == number.substr(0, number.find('.'))) {
            return std::make_pair(*name, *data);
        }
        at += 2;
    }
}

} // namespace

// A display that cannot be reached leaves m_connection null; the queries then answer without
// asking the server.
DisplayWatch::DisplayWatch(const std::string& display, const std::string& authority) {
    int screen = 0;
    xcb_connection_t* connection = nullptr;
    if (const auto cookie = authority.empty() ? std::nullopt : CookieFor(display, authority)) {
        auto [name, data] = *cookie;
        xcb_auth_info_t auth{static_cast<int>(name.size()), name.data(), static_cast<int>(data.size()),
                             data.data()};
        connection = xcb_connect_to_display_with_auth_info(display.c_str(), &auth, &screen);
    } else {
        connection = xcb_connect(display.c_str(), &screen);
    }
    // xcb_connect returns an object even on failure, and that one has to be disconnected too.
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen && it.rem > 0; ++i) {
        xcb_screen_next(&it);
    }
    if (it.rem == 0) {
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    m_root = it.data->root;
    // Windows made on the root, and what programs send the root (a ping's answer).
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    m_protocols = Atom("WM_PROTOCOLS");
    m_ping = Atom("_NET_WM_PING");
    m_netName = Atom("_NET_WM_NAME");
    // Here m_pid is the atom of a property, not a process id.
    m_pid = Atom("_NET_WM_PID");
}

DisplayWatch::~DisplayWatch() {
    // Set before the join: the loop sees it within about 100 ms while it waits for events, so the
    // hold's whole timeout need not pass. The thread uses the connection and so must be over
    // before that is closed.
    m_ending = true;
    if (m_holder.joinable()) {
        m_holder.join();
    }
    // A process stopped for a window that NextWindow was not asked for would otherwise stay
    // stopped for good.
    if (m_unclaimed > 0) {
        ::kill(m_unclaimed, SIGCONT);
    }
    if (m_connection != nullptr) {
        xcb_disconnect(m_connection);
    }
}

std::uint32_t DisplayWatch::Atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const std::uint32_t atom = reply != nullptr ? reply->atom : std::uint32_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Handles one event at a time and asks done before each, so events behind the one that satisfied
// it stay queued for the next call. The deadline is looked at only when nothing is queued: with a
// timeout of 0 and a done that stays false, as SizesGiven and FocusesTaken use it, the call
// empties the queue and returns false.
template <typename Done> bool DisplayWatch::HandleEventsUntil(Done done, std::chrono::milliseconds timeout) {
    if (m_connection == nullptr) {
        return false;
    }
    const auto end = Clock::now() + timeout;
    while (!done()) {
        if (m_ending) {
            return false;
        }
        xcb_generic_event_t* event = xcb_poll_for_event(m_connection);
        if (event == nullptr) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            if (left.count() <= 0 || xcb_connection_has_error(m_connection) != 0) {
                return false;
            }
            // xcb may have queued events while it read a reply, which the descriptor does not
            // show, so poll comes only after the queue was found empty. The wait is cut into
            // slices of at most 100 ms to notice m_ending.
            pollfd pfd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            ::poll(&pfd, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
            continue;
        }
        // The top bit marks an event another client sent: a client message, 33, arrives as 161,
        // and 161 & 0x7f is 33 again.
        switch (event->response_type & 0x7f) {
        case XCB_CREATE_NOTIFY: {
            const auto* made = reinterpret_cast<const xcb_create_notify_event_t*>(event);
            if (made->parent == m_root && made->override_redirect == 0) {
                // The process is stopped before the window enters m_made, so whoever sees the
                // window there finds the hold already in place or given up. The request is spent
                // at the first window, even if the stop failed.
                if (m_holdAtNext > 0 &&
                    StopProcess(m_holdAtNext, HoldAt::ItsEventLoop, std::chrono::seconds(30))) {
                    m_unclaimed = m_holdAtNext;
                }
                m_holdAtNext = -1;
                m_made.push_back(made->window);
            }
            break;
        }
        case XCB_CLIENT_MESSAGE: {
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
            // A program answers by sending the ping on to the root with its stamp unchanged. Only
            // the latest stamp is kept, so an older ping no longer counts as answered after a
            // newer one.
            if (message->format == 32 && message->type == m_protocols && message->data.data32[0] == m_ping &&
                message->window == m_root) {
                m_answered = message->data.data32[1];
            }
            break;
        }
        case XCB_BUTTON_PRESS:
        case XCB_KEY_PRESS: {
            // Both events keep the time and the window in the same place.
            const auto* press = reinterpret_cast<const xcb_button_press_event_t*>(event);
            // Only windows from MakeWindow count. _NET_WM_USER_TIME tells the window manager of
            // the latest input, by which it may judge whether a window should take the focus.
            if (std::find(m_own.begin(), m_own.end(), press->event) != m_own.end()) {
                m_lastInput = press->time;
                xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, press->event,
                                    Atom("_NET_WM_USER_TIME"), XCB_ATOM_CARDINAL, 32, 1, &m_lastInput);
                xcb_flush(m_connection);
            }
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (change->window == m_root && change->atom == m_countedProperty && m_countedProperty != 0) {
                ++m_propertyChanges;
            }
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
            // The root's selection also reports changes of a window directly on it, with the root
            // as event; without the second test such a change would be entered twice. Events of
            // this kind that a window manager sends count too.
            if (configure->window == m_sizesWatched && configure->event == m_sizesWatched) {
                m_sizesGiven.emplace_back(configure->width, configure->height);
            }
            break;
        }
        case XCB_FOCUS_IN: {
            // Not the focus a window has only through the pointer's place.
            const auto* focus = reinterpret_cast<const xcb_focus_in_event_t*>(event);
            if (focus->event == m_focusWatched && focus->detail != XCB_NOTIFY_DETAIL_POINTER &&
                focus->detail != XCB_NOTIFY_DETAIL_POINTER_ROOT && focus->detail != XCB_NOTIFY_DETAIL_NONE) {
                ++m_focusesTaken;
            }
            break;
        }
        default:
            break; // errors too: a window gone before it was watched
        }
        std::free(event);
    }
    return true;
}

// Returns at once; a thread reads the events and holds the process from inside HandleEventsUntil.
// A hold asked for earlier is waited for first.
void DisplayWatch::HoldAtNextWindow(pid_t pid, std::chrono::milliseconds timeout) {
    if (m_holder.joinable()) {
        m_holder.join();
    }
    m_holdAtNext = pid;
    const std::size_t seen = m_made.size();
    m_holder = std::thread([this, seen, timeout] {
        HandleEventsUntil([&] { return m_made.size() > seen; }, timeout);
        // When the time ran out with no window, a later call that reads events must not stop the
        // process.
        m_holdAtNext = -1;
    });
}

// Hands out each window once, in the order made: with three in m_made and m_returned at 2 it
// returns the third without waiting.
std::optional<WindowId> DisplayWatch::NextWindow(std::chrono::milliseconds timeout) {
    if (m_holder.joinable()) {
        m_holder.join();
    }
    // From here on letting a held process go is the caller's task; the destructor no longer does
    // it.
    m_unclaimed = -1;
    if (!HandleEventsUntil([&] { return m_made.size() > m_returned; }, timeout)) {
        return std::nullopt;
    }
    return m_made[m_returned++];
}

// The UTF-8 name comes first and WM_NAME is the fallback. A missing property has format 0 and so
// counts as empty; 1024 is in units of four bytes, so a title is read up to 4096 bytes.
std::string DisplayWatch::TitleOf(WindowId window) {
    if (m_connection == nullptr) {
        return {};
    }
    for (const std::uint32_t atom : {m_netName, std::uint32_t(XCB_ATOM_WM_NAME)}) {
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(m_connection,
                                   xcb_get_property(m_connection, 0, static_cast<xcb_window_t>(window), atom,
                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                                   nullptr);
        std::string title;
        if (reply != nullptr && reply->format == 8) {
            title.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                         static_cast<std::size_t>(xcb_get_property_value_length(reply)));
        }
        std::free(reply);
        if (!title.empty()) {
            return title;
        }
    }
    return {};
}

long DisplayWatch::ProcessOf(WindowId window) {
    if (m_connection == nullptr) {
        return -1;
    }
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        m_connection,
        xcb_get_property(m_connection, 0, static_cast<xcb_window_t>(window), m_pid, XCB_ATOM_CARDINAL, 0, 1),
        nullptr);
    long pid = -1;
    if (reply != nullptr && reply->format == 32 && xcb_get_property_value_length(reply) == 4) {
        pid = static_cast<long>(*static_cast<const std::uint32_t*>(xcb_get_property_value(reply)));
    }
    std::free(reply);
    return pid;
}

bool DisplayWatch::Ping(WindowId window, std::chrono::milliseconds timeout) {
    const std::uint32_t ping = SendPing(window);
    return ping != 0 && HandleEventsUntil([&] { return m_answered == ping; }, timeout);
}

std::uint32_t DisplayWatch::SendPing(WindowId window) {
    if (m_holder.joinable()) {
        m_holder.join();
    }
    if (m_connection == nullptr) {
        return 0;
    }
    // Each ping has its own stamp, so a late answer to an earlier one is not taken for it: m_pings
    // raised to 1 gives 0x7a000001. 0 is left to mean that nothing was sent.
    const std::uint32_t stamp = kFirstPing + ++m_pings;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window);
    message.type = m_protocols;
    message.data.data32[0] = m_ping;
    message.data.data32[1] = stamp;
    message.data.data32[2] = static_cast<std::uint32_t>(window);
    // No mask: it goes to the program that made the window.
    xcb_send_event(m_connection, 0, static_cast<xcb_window_t>(window), XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(m_connection);
    return stamp;
}

bool DisplayWatch::Answered(std::uint32_t ping) {
    return ping != 0 && HandleEventsUntil([&] { return m_answered == ping; }, std::chrono::milliseconds(0));
}

// Gives the property's first 32-bit value whatever its type; nothing where the property or window
// is missing or the format is not 32.
std::optional<std::uint32_t> DisplayWatch::Word(WindowId window, const char* property) {
    if (m_connection == nullptr) {
        return std::nullopt;
    }
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(m_connection,
                               xcb_get_property(m_connection, 0, static_cast<xcb_window_t>(window),
                                                Atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 1),
                               nullptr);
    std::optional<std::uint32_t> word;
    if (reply != nullptr && reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
        word = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    }
    std::free(reply);
    return word;
}

bool DisplayWatch::Withdrawn(WindowId window) {
    constexpr std::uint32_t kWithdrawnState = 0;
    // A window without WM_STATE, such as one no window manager has taken on, counts as withdrawn,
    // and so does one that is gone.
    return Word(window, "WM_STATE").value_or(kWithdrawnState) == kWithdrawnState;
}

bool DisplayWatch::SetWord(WindowId window, const char* property, const char* type, std::uint32_t value) {
    if (m_connection == nullptr) {
        return false;
    }
    const xcb_void_cookie_t cookie =
        xcb_change_property_checked(m_connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window),
                                    Atom(property), Atom(type), 32, 1, &value);
    // Waiting for the check makes true mean that the server has set the value; a window that is
    // gone gives an error and so false.
    xcb_generic_error_t* error = xcb_request_check(m_connection, cookie);
    const bool set = error == nullptr;
    std::free(error);
    return set;
}

std::vector<std::string> DisplayWatch::States(WindowId window) {
    std::vector<std::string> names;
    if (m_connection == nullptr) {
        return names;
    }
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(m_connection,
                               xcb_get_property(m_connection, 0, static_cast<xcb_window_t>(window),
                                                Atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64),
                               nullptr);
    if (reply != nullptr && reply->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / 4;
        for (int i = 0; i < count; ++i) {
            xcb_get_atom_name_reply_t* name =
                xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, atoms[i]), nullptr);
            if (name != nullptr) {
                names.emplace_back(xcb_get_atom_name_name(name),
                                   static_cast<std::size_t>(xcb_get_atom_name_name_length(name)));
            }
            std::free(name);
        }
    }
    std::free(reply);
    return names;
}

bool DisplayWatch::Viewable(WindowId window) {
    if (m_connection == nullptr) {
        return false;
    }
    xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
        m_connection, xcb_get_window_attributes(m_connection, static_cast<xcb_window_t>(window)), nullptr);
    const bool viewable = reply != nullptr && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    // A compositing window manager (mutter) leaves a window it keeps minimized or on another
    // desktop mapped, Iconic, and leaves it out of its picture of the screen.
    constexpr std::uint32_t kIconicState = 3;
    // A window with no WM_STATE compares unequal to 3 and so stays viewable.
    return viewable && Word(window, "WM_STATE") != kIconicState;
}

WindowId DisplayWatch::InputFocus() {
    if (m_connection == nullptr) {
        return 0;
    }
    xcb_get_input_focus_reply_t* reply =
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
    const WindowId focus = reply != nullptr && reply->focus != m_root ? reply->focus : 0;
    std::free(reply);
    return focus;
}

// The mask replaces this connection's earlier one on the window, so to watch both on one window
// call this before WatchSizes, which keeps the focus bit.
void DisplayWatch::WatchFocus(WindowId window) {
    if (m_connection == nullptr) {
        return;
    }
    // Only this connection's selection on the window: the program's own stays as it is.
    const std::uint32_t mask = XCB_EVENT_MASK_FOCUS_CHANGE;
    xcb_change_window_attributes(m_connection, static_cast<xcb_window_t>(window), XCB_CW_EVENT_MASK, &mask);
    // In force once the server answers what was sent after it.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    m_focusWatched = window;
    m_focusesTaken = 0;
}

void DisplayWatch::WatchSizes(WindowId window) {
    if (m_connection == nullptr) {
        return;
    }
    // Only this connection's selection on the window, the focus it may watch there kept.
    const std::uint32_t mask =
        XCB_EVENT_MASK_STRUCTURE_NOTIFY | (window == m_focusWatched ? XCB_EVENT_MASK_FOCUS_CHANGE : 0);
    xcb_change_window_attributes(m_connection, static_cast<xcb_window_t>(window), XCB_CW_EVENT_MASK, &mask);
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    m_sizesWatched = window;
    m_sizesGiven.clear();
}

// Gives all sizes since WatchSizes, in order, not just those since the last call. The round trip
// comes first so that xcb has read what the server sent before it; then the queue is emptied.
std::vector<std::pair<int, int>> DisplayWatch::SizesGiven() {
    if (m_connection != nullptr) {
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        HandleEventsUntil([] { return false; }, std::chrono::milliseconds(0));
    }
    return m_sizesGiven;
}

std::size_t DisplayWatch::FocusesTaken() {
    if (m_connection != nullptr) {
        // Every event the server sent before this round trip is read.
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        HandleEventsUntil([] { return false; }, std::chrono::milliseconds(0));
    }
    return m_focusesTaken;
}

// Takes the whole of `during`, as the condition it waits for stays false.
std::size_t DisplayWatch::RootChanges(const char* property, std::chrono::milliseconds during) {
    if (m_connection == nullptr) {
        return 0;
    }
    // A new mask replaces the old one, so the constructor's two bits are named again; without them
    // new windows and the answers to pings would be lost.
    const std::uint32_t mask =
        XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    // In force, and every event before it read, once the server answers what was sent after it.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    HandleEventsUntil([] { return false; }, std::chrono::milliseconds(0));
    m_countedProperty = Atom(property);
    m_propertyChanges = 0;
    HandleEventsUntil([] { return false; }, during);
    m_countedProperty = 0;
    return m_propertyChanges;
}

// The server's time of the last key or button press on a window from MakeWindow. Presses are noted
// only when events are read, hence the round trip.
std::uint32_t DisplayWatch::LastInputTime() {
    if (m_connection != nullptr) {
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        HandleEventsUntil([] { return false; }, std::chrono::milliseconds(0));
    }
    return m_lastInput;
}

// The window lies directly on the root without override-redirect, so NextWindow hands it out like
// any program's.
WindowId DisplayWatch::MakeWindow(const std::string& title) {
    if (m_connection == nullptr) {
        return 0;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    const xcb_window_t window = xcb_generate_id(m_connection);
    const std::uint32_t values[] = {screen->white_pixel,
                                    XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_KEY_PRESS};
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, 0, 0, 400, 300, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    m_own.push_back(window);
    for (const std::uint32_t atom : {m_netName, std::uint32_t(XCB_ATOM_WM_NAME)}) {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom,
                            atom == m_netName ? Atom("UTF8_STRING") : std::uint32_t(XCB_ATOM_STRING), 8,
                            static_cast<std::uint32_t>(title.size()), title.data());
    }
    xcb_map_window(m_connection, window);
    xcb_flush(m_connection);
    return window;
}

// True means the request was sent, not that it was granted; States shows what came of it.
bool DisplayWatch::AskState(WindowId window, const char* state, bool add) {
    if (m_connection == nullptr) {
        return false;
    }
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window);
    message.type = Atom("_NET_WM_STATE");
    // EWMH: 1 adds, 0 removes; the request comes from an application (1).
    message.data.data32[0] = add ? 1 : 0;
    message.data.data32[1] = Atom(state);
    message.data.data32[3] = 1;
    xcb_send_event(m_connection, 0, m_root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(m_connection);
    return true;
}

} // namespace ondara::test
