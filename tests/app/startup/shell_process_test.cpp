// The shell as a user meets it: a second launch hands its files to the running
// program, a launch on a desktop whose interface never reported ready (its
// graphics driver cannot load) makes the next one fall back to software
// rendering (a headless one arms nothing), and a stop by signal ends in order.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/virtual_display.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::Program;
using test::program_logs;
using test::read_text;

// The program as every process of one test sees it: private XDG folders, no
// desktop session, plus `extra`.
Program start(const fs::path& root, const std::vector<std::string>& extra = {}) {
    return Program(test::clean_session_launch(root, extra));
}

// The program's client in the program's own environment.
test::RunResult call(const Program& program, const fs::path& root, const std::string& command,
                     const std::string& args = {}) {
    return test::call(root, command, args, program.env());
}

// Sends the signal; the exit status and how long the exit took.
std::pair<int, std::chrono::milliseconds> timed_stop(Program& program, int signal_number) {
    const auto start = Clock::now();
    const int status = program.stop(signal_number);
    return {status, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start)};
}

std::size_t occurrences(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++count;
    return count;
}

// The log is written by a background thread: waits until `needle` shows up
// `times` times (launches of one test share the log folder).
bool log_shows(const fs::path& root, const std::string& needle, std::chrono::milliseconds limit = 10s,
               std::size_t times = 1) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        if (occurrences(program_logs(root), needle) >= times) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// The renderer marker is kept only where a window can paint: these tests give
// the program an X display of its own.
std::string display_of(const test::VirtualDisplay& display) { return "DISPLAY=" + display.name(); }

fs::path renderer_file(const fs::path& root) { return root / "data" / "app.larkspin" / "larkspin" / "renderer.json"; }

TEST(ShellProcess, SecondLaunchHandsItsFilesToTheRunningInstanceAndEnds) {
    test::VirtualDisplay display;
    ASSERT_TRUE(display.ready()) << display.failure();
    test::TempDir dir;
    Program first = start(dir.path(), {display_of(display)});
    ASSERT_FALSE(first.wait_for_address().empty());
    // Its window's page has painted: a gpu launch that painted leaves no marker.
    ASSERT_TRUE(log_shows(dir.path(), "splash handoff: frontend reported ready", 30s)) << first.report();

    const auto music = dir.path() / "music";
    fs::create_directories(music);
    // The front hands over only names of files that exist.
    for (const char* name : {"song one.flac", "a|b.mp3"}) std::ofstream(music / name) << "not audio";
    test::Launch launch{{test::larkspin_binary().string(), "song one.flac", "a|b.mp3"},
                        first.env(),
                        dir.path() / "second.txt",
                        dir.path() / "second.err.txt",
                        music};
    const auto started = Clock::now();
    const auto second = test::run(launch, 15s);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    EXPECT_EQ(second.status, 0);
    // The second launch waits on the first only as long as the hand-over takes;
    // the generous bound keeps a loaded machine from failing the test.
    EXPECT_LT(took, 5s) << "second launch took " << took.count() << " ms";
    std::printf("second launch ended after %lld ms\n", static_cast<long long>(took.count()));

    // The second printed no interface address of its own: it never started one.
    EXPECT_EQ(second.out.find("http://127.0.0.1:"), std::string::npos);
    EXPECT_TRUE(log_shows(dir.path(), "second launch handed over"));
    const auto logs = program_logs(dir.path());
    EXPECT_NE(logs.find(music.string()), std::string::npos) << logs;
    EXPECT_NE(logs.find("song one.flac a|b.mp3"), std::string::npos);

    // The first instance goes on serving, and its renderer marker is its own
    // again: the one the second launch armed is gone.
    EXPECT_EQ(call(first, dir.path(), "renderer_status").out, R"({"mode":"gpu","reason":"default","canRetryGpu":false})");
    EXPECT_FALSE(fs::exists(renderer_file(dir.path()))) << read_text(renderer_file(dir.path()));
    EXPECT_EQ(first.stop(SIGTERM), 0);

    // With the first gone, a new launch is the first instance again.
    Program again = start(dir.path(), {display_of(display)});
    EXPECT_FALSE(again.wait_for_address().empty());
}

TEST(ShellProcess, LaunchThatNeverReportedReadyMakesTheNextOneRenderInSoftware) {
    test::VirtualDisplay display;
    ASSERT_TRUE(display.ready()) << display.failure();
    test::TempDir dir;
    const auto marker = renderer_file(dir.path());
    const auto launch = [&] { return start(dir.path(), {display_of(display)}); };
    {
        // Without its graphics driver the web view cannot draw: the launch ends
        // on its own (the web view library aborts) before its page reports ready.
        Program program = start(dir.path(), {display_of(display), "LIBGL_DRIVERS_PATH=" + (dir.path() / "no-driver").string()});
        EXPECT_TRUE(test::wait_until([&] { return program.exit_status().has_value(); }, 30s)) << program.report();
        EXPECT_EQ(program_logs(dir.path()).find("splash handoff: frontend reported ready"), std::string::npos);
    }
    // Never reported ready: the marker is still armed.
    EXPECT_NE(read_text(marker).find(R"("armed":"gpu","armed_by":)"), std::string::npos) << read_text(marker);

    {
        Program program = launch();
        ASSERT_FALSE(program.wait_for_address().empty());
        EXPECT_EQ(call(program, dir.path(), "renderer_status").out,
                  R"({"mode":"software","reason":"previous-launch-never-painted","canRetryGpu":true})");
        EXPECT_EQ(call(program, dir.path(), "display_backend_status").out,
                  R"({"available":false,"xwayland":false,"active":false,"set_by_user":false})");
        auto refused = call(program, dir.path(), "display_backend_set_xwayland", R"({"enabled":true})");
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.out, R"("XWayland is only a choice on a Linux Wayland session that runs it")");
        // The page of the software window paints and says so.
        EXPECT_TRUE(log_shows(dir.path(), "splash handoff: frontend reported ready", 30s));
        EXPECT_TRUE(test::wait_until([&] { return read_text(marker) == R"({"remembered":"software"})"; })) << read_text(marker);
        EXPECT_EQ(call(program, dir.path(), "app_ready", R"({"bundleMs":12})").out, "null");

        const auto [status, took] = timed_stop(program, SIGTERM);
        EXPECT_EQ(status, 0);
        // The exit deadline is 2 s for the audio side; the whole exit stays near it.
        EXPECT_LT(took, 5s) << took.count() << " ms";
        EXPECT_TRUE(log_shows(dir.path(), "exit: resume point handled"));
    }
    {
        Program program = launch();
        ASSERT_FALSE(program.wait_for_address().empty());
        EXPECT_EQ(call(program, dir.path(), "renderer_status").out,
                  R"({"mode":"software","reason":"remembered","canRetryGpu":true})");
        EXPECT_EQ(call(program, dir.path(), "app_ready").out, "null");
        EXPECT_EQ(call(program, dir.path(), "renderer_retry_gpu").out, "null");
        EXPECT_FALSE(fs::exists(marker));
        EXPECT_EQ(program.stop(SIGTERM), 0);
    }
    Program program = launch();
    ASSERT_FALSE(program.wait_for_address().empty());
    EXPECT_EQ(call(program, dir.path(), "renderer_status").out, R"({"mode":"gpu","reason":"default","canRetryGpu":false})");
}

TEST(ShellProcess, ReadyEventFromThePageRevealsTheMainWindowAndDisarms) {
    test::VirtualDisplay display;
    ASSERT_TRUE(display.ready()) << display.failure();
    test::TempDir dir;
    Program program = start(dir.path(), {display_of(display)});
    ASSERT_FALSE(program.wait_for_address().empty());
    // The main window's own page sends the event once it has painted.
    EXPECT_TRUE(log_shows(dir.path(), "splash handoff: frontend reported ready source=event", 30s)) << program.report();
    EXPECT_TRUE(log_shows(dir.path(), "window shown label=main"));
    // A gpu launch that painted leaves nothing behind.
    EXPECT_FALSE(fs::exists(renderer_file(dir.path())));
    EXPECT_EQ(program.stop(SIGTERM), 0);
}

// Without a display no page can paint, so nothing waits for one: the main window
// is shown at once rather than after the 15 s wait, no marker is armed, and the
// next headless start does not take the first for one that never painted.
TEST(ShellProcess, HeadlessStartsArmNoMarkerAndShowTheMainWindowAtOnce) {
    test::TempDir dir;
    for (std::size_t launch = 1; launch <= 2; ++launch) {
        SCOPED_TRACE(launch);
        Program program = start(dir.path());
        ASSERT_FALSE(program.wait_for_address().empty());
        EXPECT_EQ(call(program, dir.path(), "renderer_status").out, R"({"mode":"gpu","reason":"default","canRetryGpu":false})");
        EXPECT_TRUE(log_shows(dir.path(), "window shown label=main", 5s, launch)) << program_logs(dir.path());
        EXPECT_FALSE(fs::exists(renderer_file(dir.path()))) << read_text(renderer_file(dir.path()));
        EXPECT_EQ(program.stop(SIGTERM), 0);
    }
    const auto logs = program_logs(dir.path());
    EXPECT_EQ(occurrences(logs, "renderer selected mode=gpu reason=default"), 2u) << logs;
    EXPECT_EQ(logs.find("splash handoff: no ready signal"), std::string::npos);
}

// The main window's page line of the log, from its address on.
std::string main_page_shown(const fs::path& root) {
    const std::string marker = "window shown label=main url=";
    const auto logs = program_logs(root);
    const auto at = logs.rfind(marker);
    if (at == std::string::npos) return {};
    auto line = logs.substr(at + marker.size(), logs.find('\n', at) - at - marker.size());
    // A value with "&" or "?" in it is quoted.
    if (!line.empty() && line.back() == '"') line.pop_back();
    const auto page = line.find("/index.html");
    return page == std::string::npos ? line : line.substr(page);
}

TEST(ShellProcess, SafeModeAndTheSoftwareRendererAreFlagsOfTheMainPage) {
    test::TempDir dir;
    {
        auto launch = test::clean_session_launch(dir.path(), {"LARKSPIN_RENDERER=software"});
        launch.argv.push_back("--safe-mode");
        Program program(launch);
        ASSERT_FALSE(program.wait_for_address().empty());
        ASSERT_TRUE(log_shows(dir.path(), "window shown label=main url=")) << program_logs(dir.path());
        EXPECT_EQ(main_page_shown(dir.path()), "/index.html?safe-mode=1&renderer=software");
        EXPECT_TRUE(log_shows(dir.path(), "larkspin_lib: Studio skin recovery selected reason=Manual")) << program_logs(dir.path());
        EXPECT_EQ(program.stop(SIGTERM), 0);
    }
    // Without either the page stays as configured.
    Program program = start(dir.path());
    ASSERT_FALSE(program.wait_for_address().empty());
    ASSERT_TRUE(log_shows(dir.path(), "window shown label=main url=", 10s, 2)) << program_logs(dir.path());
    EXPECT_EQ(main_page_shown(dir.path()), "/index.html");
    EXPECT_EQ(occurrences(program_logs(dir.path()), "Studio skin recovery selected"), 1u);
    EXPECT_EQ(program.stop(SIGTERM), 0);
}

TEST(ShellProcess, ForcedRendererHasNothingToUndo) {
    test::TempDir dir;
    Program program = start(dir.path(), {"LARKSPIN_RENDERER=  Software "});
    ASSERT_FALSE(program.wait_for_address().empty());
    EXPECT_EQ(call(program, dir.path(), "renderer_status").out, R"({"mode":"software","reason":"forced","canRetryGpu":false})");
    auto retry = call(program, dir.path(), "renderer_retry_gpu");
    EXPECT_EQ(retry.status, 1);
    EXPECT_EQ(retry.out, R"("nothing to undo: this launch's renderer was not chosen from the stored state")");
    auto bad_timing = call(program, dir.path(), "app_ready", R"({"bundleMs":-1})");
    EXPECT_EQ(bad_timing.status, 1);
    EXPECT_EQ(call(program, dir.path(), "record_skin", R"({"skinId":"studio"})").out, "null");
    EXPECT_EQ(call(program, dir.path(), "record_skin", R"({"skinId":"Studio"})").out, R"("unknown skin")");
    EXPECT_EQ(call(program, dir.path(), "take_unreachable_folders").out, "[]");
    EXPECT_EQ(call(program, dir.path(), "sync_webview_memory").out, "null");
    EXPECT_EQ(program.stop(SIGTERM), 0);
}

}  // namespace
}  // namespace larkspin
