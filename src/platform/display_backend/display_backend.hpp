#pragma once
// The choice to run the program's windows through XWayland on a Wayland desktop
// that also runs an X server. The choice lives in "display-backend.json" in the
// data root and takes effect at the next start.
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/wire/describe.hpp"

namespace larkspin::display_backend {

// The temporary file beside the choice that a save writes and renames over it;
// a save that was killed leaves it behind.
inline constexpr std::string_view kTempFileName = "display-backend.json.tmp";

// The answer of "display_backend_status" and "display_backend_set_xwayland".
struct DisplayBackendStatus {
    bool available = false;    // XWayland can be chosen in this session
    bool xwayland = false;     // the stored choice asks for it
    bool active = false;       // the window toolkit's backend is X11 now
    bool set_by_user = false;  // GDK_BACKEND was set when the program started
    friend bool operator==(const DisplayBackendStatus&, const DisplayBackendStatus&) = default;
};

constexpr auto describe(wire::Tag<DisplayBackendStatus>) {
    return wire::record<DisplayBackendStatus>(
        "DisplayBackendStatus", wire::field("available", &DisplayBackendStatus::available),
        wire::field("xwayland", &DisplayBackendStatus::xwayland), wire::field("active", &DisplayBackendStatus::active),
        wire::field("set_by_user", &DisplayBackendStatus::set_by_user));
}

// What the session offers, read from the environment at start.
struct SessionFacts {
    // WAYLAND_DISPLAY names a socket that exists (relative names under
    // XDG_RUNTIME_DIR, absolute names as they stand).
    bool wayland_desktop = false;
    // DISPLAY is a local display ":N" or ":N.S" whose socket <x11 dir>/XN exists.
    bool x_display_present = false;
    // GDK_BACKEND was present, whatever its value.
    bool gdk_backend_at_launch = false;
    // DISPLAY was present, whatever its value: with a Wayland desktop, what makes
    // XWayland a choice. Whether its X server answers is checked at the start
    // that would use it (x_display_present), not when the choice is made.
    bool display_at_launch = false;
    // DISPLAY names a display on another host (a forwarded X session), whose
    // presence cannot be checked from here.
    bool remote_x_display = false;
};

// Whether the session can show a window at all: a Wayland socket, a local X
// socket or a remote X display. A headless session has none of them.
bool has_display(const SessionFacts& facts);

using EnvReader = std::function<std::optional<std::string>(const char* name)>;

// Reads the session from `env` (the process environment by default); the X11
// sockets are looked for in `x11_socket_dir`.
SessionFacts detect_session(const EnvReader& env = {},
                            const std::filesystem::path& x11_socket_dir = "/tmp/.X11-unix");

// The stored choice; false when the file is missing, unreadable, not of the
// expected shape, or without the field.
bool read_choice(const std::filesystem::path& file);

// Thread-safe. Facts are recorded once (the first init wins).
class DisplayBackend {
public:
    // Records the facts. When the stored choice asks for XWayland, XWayland is
    // available and the user did not pick a backend themselves, GDK_BACKEND is set
    // to "x11" for this process so the window toolkit starts on it.
    void init(const std::filesystem::path& data_root, const SessionFacts& facts);

    DisplayBackendStatus status() const;
    // Whether this session can show windows: from the recorded facts, or read
    // from the environment now when none were recorded (no data root).
    bool has_display() const;
    tl::expected<void, std::string> save_choice(bool enabled) const;
    tl::expected<DisplayBackendStatus, std::string> set_xwayland(bool enabled) const;

private:
    mutable std::mutex mutex_;
    std::optional<std::filesystem::path> file_;
    SessionFacts facts_;  // valid once file_ is set
};

DisplayBackend& process_state();

}  // namespace larkspin::display_backend
