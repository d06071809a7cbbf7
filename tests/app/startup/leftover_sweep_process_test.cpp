// The running program's start-up sweep of what killed work left behind: export
// copies in the profile folders, unfinished files beside the targets of exports
// that never finished, the partial and temporary files of every writer of the
// program in its own folders, and the copies and partial files written beside a
// library's files. Each is removed by its exact name, and only when the process
// that made it has ended (or, for a name without a process id, when it was
// written before the start); look-alikes and files of running processes stay.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/cpu_contention.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"
#include "support/log_value.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path sweep_data_root(const fs::path& home) { return home / "data" / "app.larkspin" / "larkspin"; }

void sweep_touch(const fs::path& path, const std::string& bytes = "x") {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The id of a process that has ended (a child reaped at once).
pid_t sweep_ended_pid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

std::size_t sweep_count_of(const std::string& text, const std::string& line) {
    std::size_t count = 0;
    for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
    return count;
}

// Whether a log line of `text` names `path` as its path field (the whole path,
// not a longer one that begins with it).
bool sweep_logged(const std::string& text, const fs::path& path) {
    const std::string field = "path=" + test::log_value(path.string());
    for (auto at = text.find(field); at != std::string::npos; at = text.find(field, at + 1)) {
        const auto end = at + field.size();
        if (end == text.size() || text[end] == ' ' || text[end] == '\n') return true;
    }
    return false;
}

// Runs the program once so that it makes its folders, the default profile and
// that profile's database, then stops it.
void sweep_first_start(const fs::path& home) {
    test::Program program(home);
    ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
    const auto ready = [&] {
        return test::call(home, "get_profile_setting", R"({"key":"player.volume"})").status == 0;
    };
    ASSERT_TRUE(test::wait_until(ready, 30s))
        << program.report();
    ASSERT_EQ(program.stop(SIGTERM), 0) << program.report();
}

// A data folder that one start has made, with the ids of a process that has
// ended and of one that runs (this test), for the names leftovers carry.
class LeftoverSweepProcess : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(sweep_first_start(home.path()));
        ASSERT_TRUE(fs::is_regular_file(profile / "data.db"));
    }

    test::TempDir home;
    const fs::path root = sweep_data_root(home.path());
    const fs::path profile = root / "profiles" / "1";
    const std::string dead = std::to_string(sweep_ended_pid());
    const std::string live = std::to_string(::getpid());
};

TEST_F(LeftoverSweepProcess, StartRemovesExactlyTheLeftoversOfEndedProcesses) {
    const fs::path music = home.path() / "music";
    const fs::path exports = home.path() / "exports";
    test::sqlite_answer(profile / "data.db",
                        "INSERT INTO library (name, created_at, updated_at) VALUES ('Music', 1, 1); "
                        "INSERT INTO library_folder (library_id, path) VALUES (1, '" + music.string() + "');");
    {
        std::ofstream record(root / "pending-exports.json");
        record << "[\"" << (exports / "profile.larkspin").string() << "\"]";
    }

    const std::vector<fs::path> gone = {
        profile / "export-0f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0b.tmp",
        // What the database engine keeps beside the copy while the scrub runs,
        // with the copy and without it (a kill before the copy was named).
        profile / "export-0f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0b.tmp-wal",
        profile / "export-0f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0b.tmp-shm",
        profile / "export-1f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0b.tmp-shm",
        profile / "export-2f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0b.tmp-journal",
        exports / ("profile." + dead + "-1.larkspin.partial"),
        music / ("." "song.flac." + dead + ".7.ls-tmp"),
        music / "a" / "b" / ("..hidden.mp3." + dead + ".0.ls-tmp"),
    };
    const std::vector<fs::path> kept = {
        profile / "export-notes.tmp",
        profile / "export-0F1E2D3C-4B5A-4978-8A6B-5C4D3E2F1A0B.tmp",  // upper case: not ours
        profile / "export-0f1e2d3c-4b5a-1978-8a6b-5c4d3e2f1a0b.tmp",  // not version 4
        profile / "export-notes.tmp-wal",
        profile / "export-0f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0b.tmp-wal.bak",
        profile / "export-0f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0b.tmp-wall",
        profile / "export-0f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0b-wal",
        exports / "x.partial",
        exports / ("profile." + live + "-1.larkspin.partial"),  // its writer runs
        exports / ("other." + dead + "-1.larkspin.partial"),     // no recorded target
        exports / ("profile.abc-1.larkspin.partial"),
        music / ("song.flac." + dead + ".7.ls-tmp"),  // no leading dot
        music / ("." "song.flac." + live + ".7.ls-tmp"),
        music / ".song.flac.x.7.ls-tmp",
        music / ("." "song.flac." + dead + ".7.ls-tmp.bak"),
        home.path() / "elsewhere" / ("." "song.flac." + dead + ".7.ls-tmp"),  // not a library folder
    };
    for (const auto& path : gone) sweep_touch(path);
    for (const auto& path : kept) sweep_touch(path);

    test::Program program(home.path());
    ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
    const auto logs = [&] { return test::program_logs(home.path()); };
    // The library folders are swept on a thread of their own after the start; the
    // first start's sweep logged the same line.
    const auto swept = [&] { return sweep_count_of(logs(), "library folders swept for leftovers") == 2; };
    ASSERT_TRUE(test::wait_until(swept, 30s))
        << program.report();

    for (const auto& path : gone) EXPECT_FALSE(fs::exists(path)) << path;
    for (const auto& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_FALSE(fs::exists(root / "pending-exports.json"));
    const std::string text = logs();
    for (const char* line : {"removed the database copy of an interrupted export",
                             "removed the unfinished file of an interrupted export",
                             "removed the temporary copy of an interrupted tag write"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    for (const auto& path : gone) EXPECT_NE(text.find(path.string()), std::string::npos) << path;
    for (const auto& path : kept) EXPECT_EQ(text.find(path.string()), std::string::npos) << path;
    EXPECT_EQ(program.stop(SIGTERM), 0) << program.report();
}


// A reset killed while it writes its safety archives leaves their working
// files in the backups folder, a folder of the user's Documents: the database
// snapshots, the archive writer's copies of them and the unfinished archives.
// The next start removes exactly those names; the archives and the user's
// files beside them stay.
TEST(LeftoverSweepResetProcess, StartRemovesTheWorkingFilesOfAnInterruptedResetsSafetyBackup) {
    test::TempDir root;
    const fs::path home = root.path() / "home";
    const fs::path backups = home / "Larkspin Backups";
    const std::string dead = std::to_string(sweep_ended_pid());
    const std::string live = std::to_string(::getpid());
    const std::string stem = "pre-reset-Default-1-20270101-120000";
    const std::vector<fs::path> gone = {
        backups / (stem + ".dbtmp"),
        backups / (stem + ".dbtmp-journal"),
        backups / "pre-reset-My-Mix-12-20261231-235959.dbtmp-wal",
        backups / (stem + "." + dead + "-0.larkspin.partial"),
        backups / "export-0f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0b.tmp",
        backups / "export-0f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0b.tmp-journal",
    };
    const std::vector<fs::path> kept = {
        backups / (stem + ".larkspin"),                        // a finished archive
        backups / (stem + "." + live + "-0.larkspin.partial"),  // its writer runs
        backups / (stem + "." + dead + "-0.zip.partial"),
        backups / ("notes." + dead + "-0.larkspin.partial"),
        backups / "pre-reset-notes.dbtmp",
        backups / "pre-reset-x-1-2027-120000.dbtmp",  // no whole stamp
        backups / "pre-reset-x-a-20270101-120000.dbtmp",  // no id
        backups / (stem + ".dbtmp.bak"),
        backups / (stem + ".dbtmp-wall"),
        backups / "export-notes.tmp",
        home / (stem + ".dbtmp"),  // not in the backups folder
    };
    for (const auto& path : gone) sweep_touch(path);
    for (const auto& path : kept) sweep_touch(path);

    test::Program program(
        test::program_launch(root.path(), test::program_env(root.path(), {"HOME=" + home.string()}, {"HOME="})));
    ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
    const auto logs = [&] { return test::program_logs(root.path()); };
    const auto swept = [&] { return logs().find("program folders swept for leftovers") != std::string::npos; };
    ASSERT_TRUE(test::wait_until(swept, 30s)) << program.report();

    for (const auto& path : gone) EXPECT_FALSE(fs::exists(path)) << path;
    for (const auto& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
    // The folder's name holds a space, so the log quotes these paths: their
    // names, which no other line holds, are looked for.
    const std::string text = logs();
    for (const auto& path : gone) EXPECT_NE(text.find(path.filename().string()), std::string::npos) << path;
    for (const auto& path : kept) {
        if (path.parent_path() != backups) continue;
        EXPECT_EQ(text.find(path.filename().string() + "\""), std::string::npos) << path;
    }
    for (const char* line : {"removed the database snapshot of an interrupted reset",
                             "removed the database copy of an interrupted reset",
                             "removed the unfinished safety archive of an interrupted reset"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_EQ(program.stop(SIGTERM), 0) << program.report();
}

// The same after a real kill: a reset killed as its safety backup begins leaves
// nothing of its work in the backups folder once the program has started again.
TEST(LeftoverSweepResetProcess, AResetKilledInItsSafetyBackupLeavesNoWorkingFileAfterTheNextStart) {
    test::TempDir root;
    const fs::path home = root.path() / "home";
    const fs::path backups = home / "Larkspin Backups";
    fs::create_directories(home);
    const auto launch =
        test::program_launch(root.path(), test::program_env(root.path(), {"HOME=" + home.string()}, {"HOME="}));
    {
        test::Program program(launch);
        ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
        ASSERT_FALSE(test::wait_for_profile_db(root.path()).empty()) << program.report();
        std::thread reset([&] { (void)test::call(root.path(), "reset_app", "{}", program.env()); });
        const auto begun = [&] {
            std::error_code ec;
            return fs::is_directory(backups, ec) && !fs::is_empty(backups, ec);
        };
        const bool caught = test::wait_until(begun, 30s);
        EXPECT_EQ(program.stop(SIGKILL), 128 + SIGKILL);
        reset.join();
        ASSERT_TRUE(caught) << "the safety backup never began";
    }
    // The killed run logged the line at its own start, or was killed first.
    const auto swept_lines = [&] {
        return sweep_count_of(test::program_logs(root.path()), "program folders swept for leftovers");
    };
    const std::size_t swept_before = swept_lines();
    test::Program program(launch);
    ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
    const auto swept = [&] { return swept_lines() == swept_before + 1; };
    ASSERT_TRUE(test::wait_until(swept, 30s)) << program.report();
    for (const auto& entry : fs::directory_iterator(backups)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name.starts_with("pre-reset-Default-1-") && name.ends_with(".larkspin")) << name;
    }
    EXPECT_EQ(program.stop(SIGTERM), 0) << program.report();
}

// 64 and 16 lower-case hex digits, as the writers' hashes and tags are spelt.
const std::string kSweepHash(64, 'a');
const std::string kSweepTag(16, 'b');

TEST_F(LeftoverSweepProcess, StartRemovesEveryPartialAndTemporaryNameTheProgramWrites) {
    const fs::path music = home.path() / "music";
    const fs::path cwd = home.path() / "cwd";
    test::sqlite_answer(profile / "data.db",
                        "INSERT INTO library (name, created_at, updated_at) VALUES ('Music', 1, 1); "
                        "INSERT INTO library_folder (library_id, path) VALUES (1, '" + music.string() + "'), "
                        "(1, 'rel-music');");
    const fs::path plugin_data = root / "plugin-data" / "some-plugin";
    const fs::path bridge = home.path() / "run" / "larkspin";
    const fs::path autostart = home.path() / "config" / "autostart";

    const std::vector<fs::path> gone = {
        // Atomic writes' partials: a picked cover, a secret, a record.
        profile / "artwork" / ("pick." + dead + "-0.jpg.partial"),
        root / ("credentials." + dead + "-1.plain.partial"),
        root / ("pending-exports." + dead + "-4.json.partial"),
        root / (".renderer." + dead + ".4.tmp"),
        root / "display-backend.json.tmp",
        plugin_data / ".plugin-config.json.tmp",
        plugin_data / (kSweepHash + ".tmp"),
        profile / "motion" / ("." + kSweepHash + "." + dead + ".0.part"),
        profile / "remote-artwork" / (kSweepHash + ".part-" + dead + "-2"),
        profile / "remote-downloads" / ("track.flac." + kSweepTag + ".in-flight"),
        bridge / ("bridge." + dead + "-0.json.partial"),
        bridge / ("open-" + kSweepTag + ".html"),  // an earlier version's, which named no writer
        bridge / ("open-" + dead + "-" + kSweepTag + ".html"),
        autostart / ("app.larkspin." + dead + "-0.desktop.partial"),
        // Beside a library's files.
        music / ".larkspin" / ("." + kSweepHash + "." + dead + ".3.part"),
        music / "a" / "song.flac.larkspin-part",
        music / "a" / ("song." + dead + "-0.lrc.partial"),
        music / "b" / (kSweepHash + "." + kSweepTag + ".larkspin-part"),
    };
    const std::vector<fs::path> kept = {
        profile / "artwork" / ("pick." + live + "-0.jpg.partial"),  // its writer runs
        profile / "artwork" / "pick.jpg.partial",
        profile / "artwork" / ("pick." + dead + "-0.jpg"),
        profile / "artwork" / ("pick." + dead + ".jpg.partial"),
        profile / "artwork" / ("pick.jpg." + dead + "-0.partial"),
        root / (".renderer." + live + ".4.tmp"),
        root / ("renderer." + dead + ".4.tmp"),
        root / ".renderer.x.4.tmp",
        root / "display-backend.json.tmp.bak",
        plugin_data / "notes.tmp",
        plugin_data / (kSweepHash.substr(1) + ".tmp"),
        profile / "motion" / ("." + std::string(64, 'A') + "." + dead + ".0.part"),
        profile / "motion" / (kSweepHash + "." + dead + ".0.part"),
        profile / "remote-artwork" / (kSweepHash + ".part-x-2"),
        profile / "remote-downloads" / ("track.flac." + kSweepTag.substr(1) + ".in-flight"),
        profile / "remote-downloads" / "track.flac.in-flight",
        bridge / ("bridge." + live + "-0.json.partial"),
        bridge / ("open-" + kSweepTag.substr(1) + ".html"),
        bridge / ("open-" + live + "-" + kSweepTag + ".html"),  // its writer runs
        bridge / ("open-" + dead + "-" + kSweepTag.substr(1) + ".html"),
        bridge / ("open-x" + dead + "-" + kSweepTag + ".html"),
        autostart / ("other." + dead + "-0.desktop.partial"),
        root / "plugins" / "some-plugin" / ("x." + dead + "-1.js.partial"),  // an installed plug-in's own
        music / "a" / ("song." + live + "-0.lrc.partial"),
        music / "a" / ("song." + dead + "-0.flac.partial"),  // no partial a library writer makes
        music / "a" / ".larkspin-part",
        music / "a" / "song.flac.larkspin-part.bak",
        cwd / "rel-music" / ("." "song.flac." + dead + ".7.ls-tmp"),  // a relative folder is never walked
    };
    for (const auto& path : gone) sweep_touch(path);
    for (const auto& path : kept) sweep_touch(path);
    // A plug-in install's staging folder goes whole; an empty id is no install's.
    const fs::path staging = root / "plugins" / ".staging-some-plugin";
    sweep_touch(staging / "assets" / "icon.png");
    fs::create_directories(root / "plugins" / ".staging-");
    // A file without a writer's id that was written after the start is a live
    // write's: its time lies ahead of the start.
    const fs::path fresh = root / "plugin-data" / "other-plugin" / ".plugin-config.json.tmp";
    sweep_touch(fresh);
    fs::last_write_time(fresh, fs::file_time_type::clock::now() + std::chrono::hours(1));

    auto launch = test::program_launch(home.path());
    fs::create_directories(cwd);
    launch.cwd = cwd;
    test::Program program(std::move(launch));
    ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
    const auto logs = [&] { return test::program_logs(home.path()); };
    const auto swept = [&] { return sweep_count_of(logs(), "library folders swept for leftovers") == 2; };
    ASSERT_TRUE(test::wait_until(swept, 30s)) << program.report();

    for (const auto& path : gone) EXPECT_FALSE(fs::exists(path)) << path;
    for (const auto& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_FALSE(fs::exists(staging));
    EXPECT_TRUE(fs::exists(root / "plugins" / ".staging-"));
    EXPECT_TRUE(fs::exists(fresh));
    const std::string text = logs();
    for (const auto& path : gone) EXPECT_TRUE(sweep_logged(text, path)) << path;
    EXPECT_TRUE(sweep_logged(text, staging));
    for (const auto& path : kept) EXPECT_FALSE(sweep_logged(text, path)) << path;
    for (const char* line : {"removed the partial file of an interrupted write",
                             "removed the partial file of an interrupted download",
                             "removed the partial copy of an interrupted import",
                             "removed the interface page of an earlier run",
                             "removed the staging folder of an interrupted plug-in install"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_EQ(program.stop(SIGTERM), 0) << program.report();
}

// With LARKSPIN_OPEN_BROWSER=1 the browser is handed one page, the main
// window's, and the page is still there when a browser slower than the start-up
// sweep reads it. The stand-in browser notes each page it is handed, waits until
// the test has seen the sweep end, and then notes whether the page is there.
// Far above the few tenths of a second the exit takes on the busy core, far
// below the seconds it waited while the sweep, at the background's priority,
// read the profiles' databases unaware of the stop (7.6 s for 60 profiles).
constexpr auto kBusyCoreExitBound = test::build_bound(2s, 10s);

// On a busy core the sweep's thread, at the background's priority, gets a few
// per cent of it. A stop soon after a start with many profiles, while the sweep
// is still at its first work, still ends the program within the bound: the
// sweep reads the profiles' folders before it lowers its priority and hears the
// program's stop as the exit begins.
TEST_F(LeftoverSweepProcess, AStopOnABusyCoreDoesNotWaitForTheSweep) {
    constexpr const char* kTaskset = "/usr/bin/taskset";
    const std::optional<int> core = test::last_allowed_cpu();
    if (!fs::exists(kTaskset) || !core) GTEST_SKIP() << "no taskset, or no core to pin the program to";
    constexpr int kProfiles = 50;
    for (int id = 2; id <= kProfiles; ++id) {
        fs::create_directories(root / "profiles" / std::to_string(id));
        fs::copy_file(profile / "data.db", root / "profiles" / std::to_string(id) / "data.db");
    }
    test::sqlite_answer(root / "app.db",
                        "WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                            std::to_string(kProfiles) +
                            ") INSERT INTO profile (id, name, data_dir, created_at, last_used_at) SELECT i, 'Copy ' || i,"
                            " replace((SELECT data_dir FROM profile WHERE id = 1), '/profiles/1', '/profiles/' || i),"
                            " 0, 0 FROM n");
    ASSERT_EQ(test::sqlite_answer(root / "app.db", "SELECT count(*) FROM profile"), std::to_string(kProfiles));

    auto launch = test::program_launch(home.path());
    launch.argv.insert(launch.argv.begin(), {kTaskset, "-c", std::to_string(*core)});
    const test::CpuContention load(*core, 6);
    test::Program program(launch);
    ASSERT_FALSE(program.wait_for_address(120s).empty()) << program.report();
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(program.stop(SIGTERM, 60s), 0) << program.report();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, kBusyCoreExitBound) << test::program_logs(home.path());
}

TEST(LeftoverSweepBrowserProcess, TheBrowserGetsTheMainWindowsPageAndTheSweepLeavesIt) {
    test::TempDir home;
    const fs::path bin = home.path() / "bin";
    const fs::path record = home.path() / "browser.txt";
    const fs::path go = home.path() / "swept";
    fs::create_directories(bin);
    {
        std::ofstream script(bin / "xdg-open");
        script << "#!/bin/sh\n"
               << "echo \"handed $1\" >> '" << record.string() << "'\n"
               << "n=0; while [ ! -e '" << go.string() << "' ] && [ $n -lt 3000 ]; do sleep 0.01; n=$((n+1)); done\n"
               << "{ if [ -f \"$1\" ]; then echo \"present $1\"; cat \"$1\"; else echo \"missing $1\"; fi; "
               << "echo \"read $1\"; } >> '" << record.string() << "'\n";
    }
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    auto env = test::program_env(home.path(),
                                 {"PATH=" + bin.string() + ":" + (path ? path : "/usr/bin:/bin"), "LARKSPIN_OPEN_BROWSER=1"},
                                 {"PATH=", "LARKSPIN_", "DISPLAY=", "WAYLAND_DISPLAY=", "GDK_BACKEND="});
    test::Program program(test::program_launch(home.path(), std::move(env)));
    ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
    const auto logs = [&] { return test::program_logs(home.path()); };
    ASSERT_TRUE(test::wait_until([&] { return logs().find("program folders swept for leftovers") != std::string::npos; },
                                 30s))
        << program.report();
    // The interface's ready report reveals the main window.
    const auto ready = test::call(home.path(), "app_ready", "{}");
    ASSERT_EQ(ready.status, 0) << ready.out << ready.err;
    ASSERT_TRUE(test::wait_until([&] { return logs().find("label=main url=") != std::string::npos; }, 30s))
        << logs();
    sweep_touch(go);
    const auto answered = [&] { return test::read_text(record).find("read ") != std::string::npos; };
    ASSERT_TRUE(test::wait_until(answered, 30s)) << test::read_text(record);

    const auto text = test::read_text(record);
    EXPECT_EQ(sweep_count_of(text, "handed "), 1u) << text;
    EXPECT_EQ(sweep_count_of(text, "present "), 1u) << text;
    EXPECT_EQ(text.find("missing "), std::string::npos) << text;
    EXPECT_NE(text.find("index.html"), std::string::npos) << text;
    EXPECT_EQ(text.find("splash.html"), std::string::npos) << text;
    // The page is marked with its writer, so the sweep knew it for this run's.
    EXPECT_NE(text.find("/open-" + std::to_string(program.pid()) + "-"), std::string::npos) << text;
    EXPECT_EQ(logs().find("removed the interface page of an earlier run"), std::string::npos) << logs();
    EXPECT_EQ(program.stop(SIGTERM), 0) << program.report();
}

// The names of the entries that the inotify descriptor `fd` saw moved into place
// (a rename) since the last call.
std::vector<std::string> sweep_moved_in(int fd) {
    std::vector<std::string> names;
    std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n <= 0) return names;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
            if ((event->mask & IN_MOVED_TO) != 0 && event->len > 0) names.emplace_back(event->name);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

// An export beside a target the user chose notes the target while it writes, so
// the start after a kill in the middle of it removes the partial it left there.
TEST(LeftoverSweepExportProcess, APlaylistExportNotesItsTargetAndTheStartAfterAKillRemovesItsPartial) {
    test::TempDir home;
    const fs::path root = sweep_data_root(home.path());
    const fs::path exports = home.path() / "exports";
    const fs::path target = exports / "list.m3u";
    fs::create_directories(exports);
    std::string dead;
    {
        test::Program program(home.path());
        ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
        const auto ready = [&] {
            return test::call(home.path(), "get_profile_setting", R"({"key":"player.volume"})").status == 0;
        };
        ASSERT_TRUE(test::wait_until(ready, 30s)) << program.report();
        const auto created = test::call(home.path(), "create_playlist", R"({"input":{"name":"Mix"}})");
        ASSERT_EQ(created.status, 0) << created.out << created.err;

        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, root.c_str(), IN_MOVED_TO), 0);
        const auto exported = test::call(home.path(), "export_playlist_m3u",
                                         R"({"playlistId":1,"destPath":")" + target.string() + "\"}");
        ASSERT_EQ(exported.status, 0) << exported.out << exported.err;
        const auto moved = sweep_moved_in(watch);
        ::close(watch);
        EXPECT_TRUE(fs::is_regular_file(target));
        // The record was written while the export ran, and taken back after it.
        EXPECT_NE(std::find(moved.begin(), moved.end(), "pending-exports.json"), moved.end());
        EXPECT_FALSE(fs::exists(root / "pending-exports.json"));

        // What a kill in the middle of that export leaves: its partial beside the
        // target, written by this process, and the target still noted.
        dead = std::to_string(program.pid());
        sweep_touch(exports / ("list." + dead + "-2.m3u.partial"));
        std::ofstream(root / "pending-exports.json") << "[\"" << target.string() << "\"]";
        ASSERT_EQ(program.stop(SIGKILL), 128 + SIGKILL) << program.report();
    }
    sweep_touch(exports / ("other." + dead + "-2.m3u.partial"));
    test::Program program(home.path());
    ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
    const auto swept = [&] { return !fs::exists(exports / ("list." + dead + "-2.m3u.partial")); };
    EXPECT_TRUE(test::wait_until(swept, 30s)) << program.report();
    // The log line follows the removal, so it is waited for too.
    const auto logged = [&] {
        return test::program_logs(home.path()).find("removed the unfinished file of an interrupted export") !=
               std::string::npos;
    };
    EXPECT_TRUE(test::wait_until(logged, 30s)) << program.report();
    EXPECT_TRUE(fs::exists(target));
    EXPECT_TRUE(fs::exists(exports / ("other." + dead + "-2.m3u.partial")));  // no export of that target was noted
    EXPECT_EQ(program.stop(SIGTERM), 0) << program.report();
}

}  // namespace
}  // namespace larkspin
