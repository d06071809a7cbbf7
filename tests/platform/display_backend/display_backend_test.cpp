// Which sessions offer XWayland, and the stored choice.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/display_backend/display_backend.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::display_backend {
namespace {

namespace fs = std::filesystem;

// A listening Unix socket at `path`, as a compositor or an X server leaves one.
void make_socket(const fs::path& path) {
    // Creating the parent here means the first socket in a folder also creates that folder.
    // SessionDetection relies on this when it later writes a plain file into `run`.
    fs::create_directories(path.parent_path());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The copy stops one byte short of the array, and `addr` starts zeroed, so the path stays
    // NUL-terminated even when it fills the field.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    // Binding is what creates the socket file, and closing the descriptor does not remove it. The
    // tests therefore see a path of socket type with no process behind it. A failed ASSERT leaves
    // only this helper, not the calling test.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path;
    ::close(fd);
}

// A Wayland desktop whose XWayland runs: DISPLAY set, its socket there.
constexpr SessionFacts kWaylandWithX{.wayland_desktop = true, .x_display_present = true, .display_at_launch = true};

// The map is captured by value, so the reader stays valid after the argument is gone. An absent
// name gives nullopt while a name set to nothing gives an empty string; the "empty display" and
// "gdk backend set, even empty" cases depend on that difference.
EnvReader env_of(std::map<std::string, std::string> vars) {
    return [vars](const char* name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

// Each case feeds detect_session an invented environment and a private folder of X sockets, so the
// desktop the test runs on cannot change the outcome.
TEST(DisplayBackend, SessionDetection) {
    test::TempDir dir;
    const auto run = dir.path() / "run";
    const auto x11 = dir.path() / "x11";
    make_socket(run / "wayland-1");
    make_socket(x11 / "X2");
    std::ofstream(run / "not-a-socket") << "";

    // `display`: whether a window could be shown at all (a remote X display
    // counts, as it cannot be checked from here).
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        bool wayland, x, gdk, display, display_at_launch;
    };
    // ":2.0" drops its screen number and finds X2 in the socket folder, so X is present; ":3"
    // looks for X3, finds nothing, and leaves no display at all. The last flag is true whenever
    // DISPLAY is in the environment, even when it is empty or malformed.
    const Case cases[] = {
        {"wayland with xwayland", {{"XDG_RUNTIME_DIR", run.string()}, {"WAYLAND_DISPLAY", "wayland-1"}, {"DISPLAY", ":2"}}, true, true, false, true, true},
        {"screen number", {{"DISPLAY", ":2.0"}}, false, true, false, true, true},
        {"unix host", {{"DISPLAY", "unix:2"}}, false, true, false, true, true},
        {"remote display", {{"DISPLAY", "otherhost:2"}}, false, false, false, true, true},
        {"forwarded display", {{"DISPLAY", "localhost:10.0"}}, false, false, false, true, true},
        {"no X socket", {{"DISPLAY", ":3"}}, false, false, false, false, true},
        {"malformed display", {{"DISPLAY", ":x"}}, false, false, false, false, true},
        {"display without a colon", {{"DISPLAY", "2"}}, false, false, false, false, true},
        {"empty display", {{"DISPLAY", ""}}, false, false, false, false, true},
        {"absolute wayland path", {{"WAYLAND_DISPLAY", (run / "wayland-1").string()}}, true, false, false, true, false},
        {"no runtime dir", {{"WAYLAND_DISPLAY", "wayland-1"}}, false, false, false, false, false},
        {"missing wayland socket", {{"XDG_RUNTIME_DIR", run.string()}, {"WAYLAND_DISPLAY", "wayland-9"}}, false, false, false, false, false},
        {"wayland name is a file", {{"XDG_RUNTIME_DIR", run.string()}, {"WAYLAND_DISPLAY", "not-a-socket"}}, false, false, false, false, false},
        {"gdk backend set, even empty", {{"GDK_BACKEND", ""}}, false, false, true, false, false},
        {"headless", {}, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto facts = detect_session(env_of(c.env), x11);
        EXPECT_EQ(facts.wayland_desktop, c.wayland);
        EXPECT_EQ(facts.x_display_present, c.x);
        EXPECT_EQ(facts.gdk_backend_at_launch, c.gdk);
        // "remote display" and "no X socket" expect the same four flags but opposite answers here,
        // so the facts must carry more than those flags for has_display to tell them apart.
        EXPECT_EQ(has_display(facts), c.display);
        EXPECT_EQ(facts.display_at_launch, c.display_at_launch);
    }
}

// Only a complete JSON object whose "xwayland" is the boolean true reads as true. The number 1
// does not count, and a stray x after the object spoils it, while other members and trailing white
// space do no harm.
TEST(DisplayBackend, StoredChoiceReading) {
    test::TempDir dir;
    const auto file = dir.path() / "display-backend.json";
    const std::pair<const char*, bool> cases[] = {
        {R"({"xwayland":true})", true},   {R"({"xwayland":false})", false}, {R"({"other":1,"xwayland":true})", true},
        {R"({"xwayland":1})", false},     {R"({"xwayland":true} x)", false}, {"{\"xwayland\":true}\n ", true},
        {"not json", false},              {"{}", false},
    };
    for (const auto& [text, expected] : cases) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // read_choice opens the file.
        std::ofstream(file, std::ios::trunc) << text;
        EXPECT_EQ(read_choice(file), expected) << text;
    }
    EXPECT_FALSE(read_choice(dir.path() / "missing.json"));
}

TEST(DisplayBackend, AFailedRenameReportsTheErrorAndKeepsTheWrittenCopy) {
    test::TempDir dir;
    // A folder in the choice's place, with something in it, cannot be renamed over.
    fs::create_directories(dir.path() / "display-backend.json" / "held");
    DisplayBackend wayland;
    // The session must be one that offers the choice; otherwise set_xwayland refuses before it
    // writes anything and the rename is never reached.
    wayland.init(dir.path(), kWaylandWithX);
    const auto set = wayland.set_xwayland(true);
    ASSERT_FALSE(set);
    EXPECT_TRUE(set.error().starts_with("could not save the display choice: ")) << set.error();
    std::ifstream in(dir.path() / "display-backend.json.tmp");
    // The extra parentheses around the first iterator keep this line from being parsed as a
    // function declaration.
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, R"({"xwayland":true})");
}

// The steps share the process's GDK_BACKEND, which status() consults on each call and init() may
// set. It is therefore cleared at the start, and again before each part that expects it unset.
TEST(DisplayBackend, StatusAndChoice) {
    ::unsetenv("GDK_BACKEND");
    DisplayBackend none;
    EXPECT_EQ(none.status(), DisplayBackendStatus{});
    EXPECT_EQ(none.save_choice(true).error(), "no app-data directory this launch");
    // This object has neither a folder nor a suitable session, and the session is what the error
    // names: set_xwayland checks it before trying to save.
    EXPECT_EQ(none.set_xwayland(true).error(), "XWayland is only a choice on a Linux Wayland session that runs it");

    test::TempDir plain;
    std::ofstream(plain.path() / "display-backend.json") << R"({"xwayland":true})";
    DisplayBackend x_only;
    x_only.init(plain.path(), SessionFacts{.x_display_present = true, .gdk_backend_at_launch = true, .display_at_launch = true});
    // In order: whether XWayland is a choice here, the stored choice, whether it is active now,
    // and whether GDK_BACKEND was set at launch. The stored true is read even though this session
    // does not offer the choice.
    EXPECT_EQ(x_only.status(), (DisplayBackendStatus{false, true, false, true}));
    EXPECT_FALSE(x_only.set_xwayland(false));
    EXPECT_EQ(x_only.status().xwayland, true);  // the refused change touched nothing
    EXPECT_TRUE(x_only.has_display());
    DisplayBackend headless;
    headless.init(plain.path(), SessionFacts{});
    EXPECT_FALSE(headless.has_display());

    test::TempDir dir;
    DisplayBackend wayland;
    wayland.init(dir.path(), kWaylandWithX);
    EXPECT_EQ(wayland.status(), (DisplayBackendStatus{true, false, false, false}));
    auto set = wayland.set_xwayland(true);
    ASSERT_TRUE(set) << set.error();
    // Only the stored choice flips. The running process keeps its backend, so active stays false
    // until a later start.
    EXPECT_EQ(*set, (DisplayBackendStatus{true, true, false, false}));
    std::ifstream in(dir.path() / "display-backend.json");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, R"({"xwayland":true})");
    EXPECT_FALSE(fs::exists(dir.path() / "display-backend.json.tmp"));

    ::setenv("GDK_BACKEND", "x11,wayland", 1);
    // The same object now reports active without another init, because the variable is read
    // afresh. A list beginning with x11 counts; "x1" does not.
    EXPECT_TRUE(wayland.status().active);
    ::setenv("GDK_BACKEND", "x1", 1);
    EXPECT_FALSE(wayland.status().active);
    // A value that is not UTF-8 names no backend, whatever it starts with.
    ::setenv("GDK_BACKEND", "x11\xff", 1);
    EXPECT_FALSE(wayland.status().active);
    ::unsetenv("GDK_BACKEND");

    // DISPLAY set without an X server answering yet: XWayland is a choice all the
    // same, and a start without the server does not switch to it.
    test::TempDir lazy;
    DisplayBackend unstarted;
    unstarted.init(lazy.path(), SessionFacts{.wayland_desktop = true, .display_at_launch = true});
    EXPECT_EQ(unstarted.status(), (DisplayBackendStatus{true, false, false, false}));
    ASSERT_TRUE(unstarted.set_xwayland(true));
    // A second object on the same folder stands for the next start of the program.
    DisplayBackend unstarted_next;
    unstarted_next.init(lazy.path(), SessionFacts{.wayland_desktop = true, .display_at_launch = true});
    EXPECT_EQ(std::getenv("GDK_BACKEND"), nullptr);
    EXPECT_EQ(unstarted_next.status(), (DisplayBackendStatus{true, true, false, false}));

    // The stored choice takes effect at the next start when the user picked no backend.
    DisplayBackend next;
    // `dir` still holds the true saved above. The facts differ from the `unstarted_next` ones only
    // in x_display_present, and that is what lets init put x11 into GDK_BACKEND.
    next.init(dir.path(), kWaylandWithX);
    const char* backend = std::getenv("GDK_BACKEND");
    ASSERT_NE(backend, nullptr);
    EXPECT_STREQ(backend, "x11");
    EXPECT_TRUE(next.status().active);
    ::unsetenv("GDK_BACKEND");
}

}  // namespace
}  // namespace larkspin::display_backend
