#pragma once
// The tray icon on a Linux desktop: a StatusNotifierItem on the session bus with
// its menu exported over the dbusmenu interface, read live from TrayMenuItems.
// The desktop's tray host finds it through the StatusNotifierWatcher; where no
// watcher runs (a headless session, a desktop without a tray) the menu stays a
// record and that is logged once. A watcher that appears later, or restarts, is
// told of the item as soon as it owns its name.
//
// One owned thread ("larkspin-tray") serves the bus connection; the handlers are
// called on it and must hand their work on without waiting for it.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace larkspin::tray {

class TrayMenuItems;

struct TrayHandlers {
    std::function<void(std::string_view id)> on_menu_event;  // a menu item was clicked
    std::function<void()> on_icon_left_click;               // the icon was activated
};

// The icon as the tray protocol carries it: rows of ARGB32 in network byte order.
// Empty: the theme's audio-player icon stands in.
struct TrayIcon {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> argb;
};

// RGBA rows (straight alpha, 8 bits a channel) reordered for the tray; a size
// that does not match its bytes gives no icon.
TrayIcon tray_icon_from_rgba(const std::vector<unsigned char>& rgba, unsigned width, unsigned height);

class StatusNotifier {
public:
    // Connects to the session bus (or `bus_address` when not empty), exports the
    // item and its menu and registers with the watcher, now or whenever one
    // appears. An error only when the thread cannot be started; a missing bus
    // leaves the icon unseen, a missing watcher until one starts.
    static tl::expected<std::unique_ptr<StatusNotifier>, std::string> start(std::shared_ptr<TrayMenuItems> items,
                                                                            TrayHandlers handlers,
                                                                            TrayIcon icon = {},
                                                                            const std::string& bus_address = {});
    // Stops and joins the thread; the item leaves the bus with the connection.
    ~StatusNotifier();
    StatusNotifier(const StatusNotifier&) = delete;
    StatusNotifier& operator=(const StatusNotifier&) = delete;

    // The menu's texts or check marks changed: the host is told to read it again.
    // Any thread; never blocks.
    void menu_changed();

    struct State;

private:
    explicit StatusNotifier(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace larkspin::tray
