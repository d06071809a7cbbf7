// The running program on a desktop (a virtual X display): its windows are real
// windows whose web views show the interface, the page's own script reaches the
// commands through the bridge, the desktop lyrics window opens and closes
// through its commands at its default place, and a locked one lets clicks
// through to the window below while an unlocked one takes them.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/desktop_entry.hpp"
#include "support/program.hpp"
#include "support/session_bus.hpp"
#include "support/temp_dir.hpp"
#include "support/virtual_display.hpp"
#include "support/wait.hpp"
#include "support/shell_quote.hpp"

namespace larkspin::test {
namespace {

using namespace std::chrono_literals;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;
constexpr int kSplashWidth = 360;

// A plain window over the whole screen that prints every left click it gets.
constexpr const char* kClickRecorder = R"PY(
import tkinter
root = tkinter.Tk()
root.title("click-recorder")
root.geometry("1280x800+0+0")
root.bind("<Button-1>", lambda e: print("click", e.x_root, e.y_root, flush=True))
root.mainloop()
)PY";

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

// Everything the suite shares: the display and the program on it.
struct DesktopWindowsRig {
    VirtualDisplay display{std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24"};
    TempDir root;
    std::unique_ptr<Program> program;

    DesktopWindowsRig() {
        if (!display.ready()) return;
        // No graphics processor here: the views draw in software.
        program = std::make_unique<Program>(
            clean_session_launch(root.path(), {"DISPLAY=" + display.name(), "LARKSPIN_RENDERER=software"}));
    }
    ~DesktopWindowsRig() {
        if (program) (void)program->stop(SIGTERM);
    }

    std::string x(const std::string& command) const {
        return shell_output("DISPLAY=" + display.name() + " " + command + " 2>/dev/null").value_or("");
    }

    // The mapped windows titled "Larkspin", with their place and size.
    std::vector<Geometry> visible_windows() const {
        std::vector<Geometry> found;
        std::istringstream ids(x("xdotool search --onlyvisible --name '^Larkspin$'"));
        for (std::string id; std::getline(ids, id);) {
            Geometry g;
            std::istringstream shell(x("xdotool getwindowgeometry --shell " + id));
            for (std::string line; std::getline(shell, line);) {
                const auto eq = line.find('=');
                if (eq == std::string::npos) continue;
                const auto key = line.substr(0, eq);
                const int value = std::atoi(line.c_str() + eq + 1);
                if (key == "X") g.x = value;
                else if (key == "Y") g.y = value;
                else if (key == "WIDTH") g.width = value;
                else if (key == "HEIGHT") g.height = value;
            }
            found.push_back(g);
        }
        return found;
    }

    // The desktop lyrics window (760 × 170 by default), once it is mapped.
    std::optional<Geometry> lyrics_window() const {
        for (const auto& g : visible_windows())
            if (g.width == 760 && g.height == 170) return g;
        return std::nullopt;
    }

    RunResult call(const std::string& command, const std::string& args = {}) const {
        return test::call(root.path(), command, args);
    }
};

class DesktopWindowsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { rig_ = new DesktopWindowsRig(); }
    static void TearDownTestSuite() {
        delete rig_;
        rig_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(rig_->display.ready()) << rig_->display.failure();
        ASSERT_FALSE(rig_->program->wait_for_address().empty()) << rig_->program->report();
        // The main window's page has called in and reported that it is ready.
        ASSERT_TRUE(wait_until(
            [] {
                const auto logs = program_logs(rig_->root.path());
                return !line_with(logs, "first command from a desktop window").empty() &&
                       !line_with(logs, "frontend reported ready").empty();
            },
            30s))
            << rig_->program->report();
    }

    static DesktopWindowsRig* rig_;
};

DesktopWindowsRig* DesktopWindowsTest::rig_ = nullptr;

TEST_F(DesktopWindowsTest, MainWindowShowsTheInterfacePage) {
    const auto logs = program_logs(rig_->root.path());
    const auto first = line_with(logs, "first command from a desktop window");
    EXPECT_NE(first.find("window=main"), std::string::npos) << first;
    EXPECT_NE(line_with(logs, "desktop windows on WebKitGTK"), "");

    // The splash window has gone and the main window shows the page: a blank
    // screen would be one colour, the page is text and an icon on a background.
    // The ready report comes before the splash goes, and the splash is titled
    // alike and may be the one window shown then, so the one left is told by its
    // size; a window found earlier could be the splash, destroyed before its icon
    // is read.
    ASSERT_TRUE(wait_until([] {
        const auto shown = rig_->visible_windows();
        return shown.size() == 1 && shown.front().width != kSplashWidth;
    })) << rig_->visible_windows().size();

    // Every window wears the program's icon, 64 pixels square.
    const auto id = rig_->display.wait_for_window("Larkspin");
    ASSERT_FALSE(id.empty());
    const auto icon = rig_->x("xprop -id " + id + " _NET_WM_ICON");
    EXPECT_NE(icon.find("Icon (64 x 64)"), std::string::npos) << icon.substr(0, 200);

    // The page reports ready before its first frame reaches the screen, so the
    // screen is looked at until that frame is there.
    TempDir shots;
    const auto shot = shots.path() / "root.png";
    std::string colours = "0";
    EXPECT_TRUE(wait_until([&] {
        if (!shell_output("DISPLAY=" + rig_->display.name() + " import -window root " + shell_quoted(shot.string()))) return false;
        colours = shell_output("convert " + shell_quoted(shot.string()) + " -format %k info:").value_or("0");
        return std::atoi(colours.c_str()) > 16;
    }, 10s)) << "unique colours on the screen: " << colours;
}

// The desktop tells a launcher's windows by the class its entry names.
TEST_F(DesktopWindowsTest, WindowsWearTheClassTheirAutostartEntryNames) {
    ASSERT_EQ(rig_->call("set_auto_start", R"({"enabled":true})").status, 0);
    const auto text = read_text(rig_->root.path() / "config" / "autostart" / "app.larkspin.desktop");
    const auto wm_class = desktop_entry_value(text, "StartupWMClass");
    ASSERT_TRUE(wm_class) << text;
    ASSERT_FALSE(rig_->display.wait_for_window("Larkspin").empty());
    std::istringstream ids(rig_->x("xdotool search --onlyvisible --name '^Larkspin$'"));
    for (std::string id; std::getline(ids, id);) {
        // Instance name, then class.
        EXPECT_EQ(rig_->x("xprop -id " + id + " WM_CLASS"),
                  "WM_CLASS(STRING) = \"" + *wm_class + "\", \"" + *wm_class + "\"\n");
    }
    EXPECT_EQ(rig_->call("set_auto_start", R"({"enabled":false})").status, 0);
}

TEST_F(DesktopWindowsTest, LyricsWindowOpensAtBottomCentreAndClosesThroughItsCommands) {
    ASSERT_EQ(rig_->call("open_desktop_lyrics").status, 0);
    std::optional<Geometry> lyrics;
    ASSERT_TRUE(wait_until([&] { return (lyrics = rig_->lyrics_window()).has_value(); }));
    // Bottom centre of the one monitor, its bottom 120 pixels above the screen's.
    EXPECT_EQ(lyrics->x, (kScreenWidth - 760) / 2);
    EXPECT_EQ(lyrics->y, kScreenHeight - 170 - 120);

    ASSERT_EQ(rig_->call("close_desktop_lyrics").status, 0);
    EXPECT_TRUE(wait_until([] { return !rig_->lyrics_window().has_value(); }));

    // A stored place is used again while it shows on the monitor...
    ASSERT_EQ(rig_->call("set_desktop_lyrics_bounds", R"({"bounds":{"x":100,"y":80,"width":600,"height":150}})").status, 0);
    ASSERT_EQ(rig_->call("open_desktop_lyrics").status, 0);
    std::optional<Geometry> placed;
    EXPECT_TRUE(wait_until([&] {
        for (const auto& g : rig_->visible_windows())
            if (g.width == 600 && g.height == 150) placed = g;
        return placed.has_value();
    }));
    if (placed) {
        EXPECT_EQ(std::make_pair(placed->x, placed->y), std::make_pair(100, 80));
    }
    ASSERT_EQ(rig_->call("close_desktop_lyrics").status, 0);
    // ...and one off every monitor gives way to the default place.
    ASSERT_EQ(rig_->call("set_desktop_lyrics_bounds", R"({"bounds":{"x":5000,"y":80,"width":600,"height":150}})").status, 0);
    ASSERT_EQ(rig_->call("open_desktop_lyrics").status, 0);
    ASSERT_TRUE(wait_until([&] { return (lyrics = rig_->lyrics_window()).has_value(); }));
    EXPECT_EQ(lyrics->x, (kScreenWidth - 760) / 2);
    ASSERT_EQ(rig_->call("close_desktop_lyrics").status, 0);
    EXPECT_TRUE(wait_until([] { return !rig_->lyrics_window().has_value(); }));
}

// The interface opens the mini player through the framework's window calls.
TEST_F(DesktopWindowsTest, MiniPlayerWindowOpensAndClosesThroughTheWindowCalls) {
    const auto opened = rig_->call("plugin:webview|create_webview_window",
                                   R"({"options":{"label":"mini","url":"index.html?mini=1","title":"Larkspin mini player",)"
                                   R"("width":340,"height":120,"x":40,"y":40}})");
    ASSERT_EQ(opened.status, 0) << opened.out;
    EXPECT_FALSE(rig_->display.wait_for_window("Larkspin mini player").empty());
    // The mini player's page calls in under its own label.
    EXPECT_TRUE(wait_until([] {
        return line_with(program_logs(rig_->root.path()), "first command from a desktop window window=mini") != "";
    }));

    ASSERT_EQ(rig_->call("plugin:window|close", R"({"label":"mini"})").status, 0);
    EXPECT_TRUE(wait_until([] {
        return rig_->x("xdotool search --onlyvisible --name 'Larkspin mini player'").empty();
    }));
}

TEST_F(DesktopWindowsTest, LockedLyricsWindowLetsClicksThroughAndAnUnlockedOneTakesThem) {
    TempDir dir;
    Launch launch;
    launch.argv = {"python3", "-c", kClickRecorder};
    launch.env = {"DISPLAY=" + rig_->display.name(), "PATH=/usr/bin:/bin"};
    launch.out = dir.path() / "clicks.txt";
    launch.err = dir.path() / "err.txt";
    Program recorder(std::move(launch));
    ASSERT_FALSE(rig_->display.wait_for_window("click-recorder").empty()) << recorder.report();

    // Opened after the recorder, so it lies above it.
    ASSERT_EQ(rig_->call("open_desktop_lyrics").status, 0);
    std::optional<Geometry> lyrics;
    ASSERT_TRUE(wait_until([&] { return (lyrics = rig_->lyrics_window()).has_value(); }));
    const int y = lyrics->y + lyrics->height / 2;
    const int taken_x = lyrics->x + 100, through_x = lyrics->x + 600;

    // Unlocked: the window takes the click.
    rig_->x("xdotool mousemove " + std::to_string(taken_x) + " " + std::to_string(y) + " click 1");
    // Locked: clicks reach the recorder below (the lock lands on the GTK thread
    // a moment after the command answers, so the click is repeated until it does).
    ASSERT_EQ(rig_->call("set_desktop_lyrics_locked", R"({"locked":true})").status, 0);
    EXPECT_TRUE(wait_until(
        [&] {
            rig_->x("xdotool mousemove " + std::to_string(through_x) + " " + std::to_string(y) + " click 1");
            return read_text(recorder.launch().out).find("click") != std::string::npos;
        },
        10s))
        << recorder.report();
    const auto clicks = read_text(recorder.launch().out);
    EXPECT_EQ(clicks.find("click " + std::to_string(taken_x) + " "), std::string::npos) << clicks;
    EXPECT_EQ(clicks.rfind("click " + std::to_string(through_x) + " " + std::to_string(y), 0), 0u) << clicks;

    // Unlocked again, the window takes clicks once more.
    ASSERT_EQ(rig_->call("set_desktop_lyrics_locked", R"({"locked":false})").status, 0);
    ASSERT_EQ(rig_->call("close_desktop_lyrics").status, 0);
    EXPECT_TRUE(wait_until([] { return !rig_->lyrics_window().has_value(); }));
}

}  // namespace
}  // namespace larkspin::test
