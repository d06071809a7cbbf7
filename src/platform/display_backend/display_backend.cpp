/*
 * Works out from the environment which displays a session offers, and keeps a stored choice that
 * can steer the window toolkit to X11. The session facts are gathered first and handed to init,
 * which records them and may set GDK_BACKEND; status then combines those facts with the file and
 * the variable as they are at that moment. A save replaces the file but leaves the running
 * process's backend alone. The mutex guards the recorded path and facts, and a set path marks both
 * as recorded.
 */
#include "platform/display_backend/display_backend.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/base/utf8_valid.hpp"
#include "core/logging/log.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::display_backend {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFileName = "display-backend.json";

// Used for reading: the optional lets a file without the field be told from one that says false.
// StoredChoice, used for writing, always has a value.
struct Choice {
    std::optional<bool> xwayland;
};

constexpr auto describe(wire::Tag<Choice>) {
    return wire::record<Choice>("DisplayBackendChoice", wire::field("xwayland", &Choice::xwayland));
}

struct StoredChoice {
    bool xwayland = false;
};

constexpr auto describe(wire::Tag<StoredChoice>) {
    return wire::record<StoredChoice>("DisplayBackendChoice", wire::field("xwayland", &StoredChoice::xwayland));
}

// Keeps a variable set to nothing apart from an unset one, which the "at launch" facts depend on.
// The copy matters because a later setenv may invalidate getenv's pointer.
std::optional<std::string> process_env(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

// Follows symbolic links and shows that a socket file exists, not that a server answers on it.
bool is_unix_socket(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

bool is_local_host(std::string_view host) { return host.empty() || host == "unix"; }

// The display number of a local DISPLAY (":1", ":1.0", "unix:1"); none for a
// remote or malformed one.
std::optional<std::string> local_display_number(std::string_view display) {
    const auto colon = display.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    if (!is_local_host(display.substr(0, colon))) return std::nullopt;
    auto rest = display.substr(colon + 1);
    // Cuts off the screen: ":1.0" leaves "1", which detect_session looks up as "X1". Without a
    // dot, find gives npos and the whole rest stays.
    rest = rest.substr(0, rest.find('.'));
    if (rest.empty() || rest.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    return std::string(rest);
}

}  // namespace

// Must run before init, which may set GDK_BACKEND itself; read afterwards, that would look like
// the user's own setting.
SessionFacts detect_session(const EnvReader& env_in, const fs::path& x11_socket_dir) {
    const EnvReader env = env_in ? env_in : EnvReader(process_env);
    SessionFacts facts;
    facts.gdk_backend_at_launch = env("GDK_BACKEND").has_value();
    facts.display_at_launch = env("DISPLAY").has_value();
    if (const auto wayland = env("WAYLAND_DISPLAY"); wayland && !wayland->empty()) {
        fs::path socket(*wayland);
        if (socket.is_relative()) {
            const auto runtime = env("XDG_RUNTIME_DIR");
            // A relative name with no absolute XDG_RUNTIME_DIR to resolve it leaves
            // wayland_desktop false, as it would otherwise depend on the working directory.
            if (runtime && !runtime->empty() && fs::path(*runtime).is_absolute()) facts.wayland_desktop = is_unix_socket(fs::path(*runtime) / socket);
        } else {
            facts.wayland_desktop = is_unix_socket(socket);
        }
    }
    if (const auto display = env("DISPLAY"); display) {
        // "localhost:10.0" has a host that is neither empty nor "unix", so it falls through and
        // counts as remote. A malformed ":x" has its colon at 0 and sets neither fact.
        if (const auto number = local_display_number(*display))
            facts.x_display_present = is_unix_socket(x11_socket_dir / ("X" + *number));
        else if (const auto colon = display->rfind(':'); colon != std::string::npos && colon > 0)
            facts.remote_x_display = !is_local_host(std::string_view(*display).substr(0, colon));
    }
    return facts;
}

bool has_display(const SessionFacts& facts) {
    return facts.wayland_desktop || facts.x_display_present || facts.remote_x_display;
}

bool read_choice(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    auto parsed = wire::from_json<Choice>(text.str());
    return parsed && parsed->xwayland.value_or(false);
}

void DisplayBackend::init(const fs::path& data_root, const SessionFacts& facts) {
    std::lock_guard lock(mutex_);
    if (file_) return;
    file_ = data_root / kFileName;
    facts_ = facts;
    // Needs an X socket that exists now, a stricter test than status().available, so a stored
    // choice does not force X11 where no local X server is found. It has to happen before the
    // toolkit reads the variable.
    if (facts.wayland_desktop && facts.x_display_present && !facts.gdk_backend_at_launch && read_choice(*file_))
        ::setenv("GDK_BACKEND", "x11", 0);
}

DisplayBackendStatus DisplayBackend::status() const {
    std::lock_guard lock(mutex_);
    DisplayBackendStatus s;
    if (!file_) return s;
    s.available = facts_.wayland_desktop && facts_.display_at_launch;
    s.xwayland = read_choice(*file_);
    const char* backend = std::getenv("GDK_BACKEND");
    // A value that is not text names no backend at all.
    s.active = facts_.wayland_desktop && backend && base::is_valid_utf8(backend) &&
               std::string_view(backend).starts_with("x11");
    s.set_by_user = facts_.gdk_backend_at_launch;
    return s;
}

bool DisplayBackend::has_display() const {
    {
        std::lock_guard lock(mutex_);
        // The qualified name is required, as the member function hides the free one.
        if (file_) return display_backend::has_display(facts_);
    }
    return display_backend::has_display(detect_session());
}

tl::expected<void, std::string> DisplayBackend::save_choice(bool enabled) const {
    fs::path file;
    {
        std::lock_guard lock(mutex_);
        if (!file_) return tl::unexpected(std::string("no app-data directory this launch"));
        // The path is copied so that the lock is not held during the disk work.
        file = *file_;
    }
    const std::string text = wire::to_json(StoredChoice{enabled});
    // Kept in the same folder so the rename stays within one file system and swaps the file in one
    // step; a reader sees the old choice or the new one, not a partial text.
    const auto temp = file.parent_path() / kTempFileName;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return tl::unexpected("cannot create " + temp.string());
        out << text;
        // Buffered text may fail to reach the file only at the flush, so the stream is tested
        // after it and before the old choice is replaced.
        out.flush();
        if (!out) return tl::unexpected("cannot write " + temp.string());
    }
    std::error_code ec;
    fs::rename(temp, file, ec);
    // The written copy stays when the rename fails: it is whole, and the next
    // save replaces it.
    if (ec) return tl::unexpected(ec.message());
    return {};
}

// Takes no lock itself: status and save_choice each lock the mutex, which is not recursive. The
// status returned shows the new `xwayland`, while `active` still describes this run.
tl::expected<DisplayBackendStatus, std::string> DisplayBackend::set_xwayland(bool enabled) const {
    if (!status().available) return tl::unexpected(std::string("XWayland is only a choice on a Linux Wayland session that runs it"));
    if (auto saved = save_choice(enabled); !saved) return tl::unexpected("could not save the display choice: " + saved.error());
    return status();
}

DisplayBackend& process_state() {
    static DisplayBackend state;
    return state;
}

}  // namespace larkspin::display_backend
