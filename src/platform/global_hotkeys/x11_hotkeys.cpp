#include "platform/global_hotkeys/x11_hotkeys.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "core/base/named_thread.hpp"

namespace larkspin::global_hotkeys {
namespace {

constexpr const char* kThreadName = "larkspin-hotkeys";
// NumLock is Mod2 on every common layout.
constexpr unsigned kLockMasks[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
constexpr unsigned kIgnoredMasks = LockMask | Mod2Mask;

// Xlib reports request failures through one process-wide handler; grabs run one
// at a time under the state's mutex, so one flag suffices.
std::atomic<int> g_last_x_error{0};

// A toolkit in the same process replaces that handler with its own when it opens
// its display (GTK does once its loop starts, at a moment of its own), and GTK's
// drops the errors of displays it did not open: a combination another client
// holds would then read as ours. So the handler is put back before every grab,
// and errors of displays that are not ours go on to the handler it replaced.
std::atomic<XErrorHandler> g_replaced_handler{nullptr};

// The displays of the open hotkey states; their errors are ours.
struct OurDisplays {
    std::mutex mutex;
    std::vector<Display*> displays;
};

OurDisplays& our_displays() {
    static OurDisplays ours;
    return ours;
}

bool is_our_display(Display* display) {
    auto& ours = our_displays();
    std::lock_guard lock(ours.mutex);
    return std::find(ours.displays.begin(), ours.displays.end(), display) != ours.displays.end();
}

int x_hotkeys_record_error(Display* display, XErrorEvent* event) {
    if (is_our_display(display)) {
        g_last_x_error = event->error_code;
        return 0;
    }
    const XErrorHandler replaced = g_replaced_handler.load();
    return replaced != nullptr ? replaced(display, event) : 0;
}

void x_hotkeys_take_errors() {
    const XErrorHandler previous = XSetErrorHandler(x_hotkeys_record_error);
    if (previous != nullptr && previous != x_hotkeys_record_error) g_replaced_handler = previous;
}

void x_hotkeys_forget_display(Display* display) {
    auto& ours = our_displays();
    std::lock_guard lock(ours.mutex);
    std::erase(ours.displays, display);
}

unsigned modifier_mask(const Hotkey& h) {
    return (h.ctrl ? ControlMask : 0u) | (h.alt ? Mod1Mask : 0u) | (h.shift ? ShiftMask : 0u) |
           (h.super ? Mod4Mask : 0u);
}

using GrabKey = std::pair<unsigned, unsigned>;  // keycode, modifiers

}  // namespace

struct X11Hotkeys::State {
    Display* display = nullptr;
    Window root = 0;
    int wake_fd = -1;
    std::atomic<bool> stopping{false};
    std::mutex mutex;  // every Xlib call and the handler map
    std::map<GrabKey, std::shared_ptr<HotkeyHandler>> handlers;
    std::map<unsigned, std::shared_ptr<HotkeyHandler>> down;  // keycode of a press → its handler
    std::thread thread;

    ~State() {
        stopping = true;
        if (wake_fd >= 0) wake();
        if (thread.joinable()) thread.join();
        if (display) {
            XUngrabKey(display, AnyKey, AnyModifier, root);
            XCloseDisplay(display);
            x_hotkeys_forget_display(display);
        }
        if (wake_fd >= 0) ::close(wake_fd);
    }

    tl::expected<GrabKey, std::string> grab_key_of(const Hotkey& h) {
        const KeySym sym = XStringToKeysym(std::string(h.key->keysym).c_str());
        if (sym == NoSymbol) return tl::unexpected(std::string("unknown key ") + std::string(h.key->name));
        const KeyCode code = XKeysymToKeycode(display, sym);
        if (code == 0) return tl::unexpected(std::string("the keyboard has no key ") + std::string(h.key->name));
        return GrabKey{code, modifier_mask(h)};
    }

    // A round trip of another thread may have read events into Xlib's queue, where
    // the socket no longer shows them: it wakes the thread to look.
    void wake() {
        const std::uint64_t one = 1;
        (void)!::write(wake_fd, &one, sizeof one);
    }

    void dispatch_pending() {
        std::vector<std::pair<std::shared_ptr<HotkeyHandler>, bool>> calls;
        {
            std::lock_guard lock(mutex);
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == KeyRelease) {
                    // The modifiers may go up first: a release belongs to the press
                    // of its key, whatever modifiers are still held.
                    if (const auto found = down.find(event.xkey.keycode); found != down.end()) {
                        calls.emplace_back(found->second, false);
                        down.erase(found);
                    }
                    continue;
                }
                if (event.type != KeyPress) continue;
                const GrabKey key{event.xkey.keycode, event.xkey.state & ~kIgnoredMasks &
                                                          (ControlMask | Mod1Mask | ShiftMask | Mod4Mask)};
                if (const auto found = handlers.find(key); found != handlers.end()) {
                    calls.emplace_back(found->second, true);
                    down[event.xkey.keycode] = found->second;
                }
            }
        }
        for (auto& [handler, pressed] : calls) (*handler)(pressed);
    }

    void run() {
        std::array<pollfd, 2> fds{{{ConnectionNumber(display), POLLIN, 0}, {wake_fd, POLLIN, 0}}};
        while (!stopping) {
            dispatch_pending();
            if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
            if (fds[1].revents) {
                std::uint64_t count = 0;
                (void)!::read(wake_fd, &count, sizeof count);
            }
        }
    }
};

tl::expected<std::unique_ptr<X11Hotkeys>, std::string> X11Hotkeys::open(const std::string& display_name) {
    auto state = std::make_unique<State>();
    state->display = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
    if (!state->display) return tl::unexpected(std::string("no X display"));
    state->root = DefaultRootWindow(state->display);
    // Without detectable auto-repeat a held key would send release-press pairs.
    XkbSetDetectableAutoRepeat(state->display, True, nullptr);
    state->wake_fd = ::eventfd(0, EFD_CLOEXEC);
    if (state->wake_fd < 0) return tl::unexpected(std::string("eventfd failed"));
    {
        auto& ours = our_displays();
        std::lock_guard lock(ours.mutex);
        ours.displays.push_back(state->display);
    }
    x_hotkeys_take_errors();
    try {
        State* raw = state.get();
        state->thread = base::spawn_named(kThreadName, [raw] { raw->run(); });
    } catch (const std::exception& e) {
        return tl::unexpected(std::string(e.what()));
    }
    return std::unique_ptr<X11Hotkeys>(new X11Hotkeys(std::move(state)));
}

X11Hotkeys::X11Hotkeys(std::unique_ptr<State> state) : state_(std::move(state)) {}

X11Hotkeys::~X11Hotkeys() = default;

tl::expected<void, std::string> X11Hotkeys::register_hotkey(const Hotkey& hotkey, HotkeyHandler handler) {
    auto& s = *state_;
    std::lock_guard lock(s.mutex);
    const std::string text = hotkey_text(hotkey);
    auto key = s.grab_key_of(hotkey);
    if (!key) return tl::unexpected(key.error());
    if (s.handlers.contains(*key)) return tl::unexpected(fmt::format("{}: {}", kAlreadyRegistered, text));
    x_hotkeys_take_errors();
    g_last_x_error = 0;
    for (const unsigned locks : kLockMasks)
        XGrabKey(s.display, static_cast<int>(key->first), key->second | locks, s.root, False, GrabModeAsync,
                 GrabModeAsync);
    XSync(s.display, False);
    if (const int error = g_last_x_error.exchange(0); error != 0) {
        for (const unsigned locks : kLockMasks)
            XUngrabKey(s.display, static_cast<int>(key->first), key->second | locks, s.root);
        XSync(s.display, False);
        g_last_x_error = 0;
        if (error == BadAccess) return tl::unexpected(fmt::format("{}: {}", kAlreadyRegistered, text));
        char message[256] = {};
        XGetErrorText(s.display, error, message, sizeof message);
        return tl::unexpected(std::string(message));
    }
    s.handlers[*key] = std::make_shared<HotkeyHandler>(std::move(handler));
    s.wake();
    return {};
}

tl::expected<void, std::string> X11Hotkeys::unregister_hotkey(const Hotkey& hotkey) {
    auto& s = *state_;
    std::lock_guard lock(s.mutex);
    auto key = s.grab_key_of(hotkey);
    if (!key) return tl::unexpected(key.error());
    if (s.handlers.erase(*key) == 0) return tl::unexpected(std::string("not registered: ") + hotkey_text(hotkey));
    for (const unsigned locks : kLockMasks)
        XUngrabKey(s.display, static_cast<int>(key->first), key->second | locks, s.root);
    XSync(s.display, False);
    s.wake();
    return {};
}

}  // namespace larkspin::global_hotkeys
