// The orderly exit of the real program with its background threads busy: a scan
// whose covers give the thumbnail workers work, a track playing on a private
// sound server, and MPD clients connected (one blocked in "idle"). SIGTERM must
// end it with status 0 within a bound, through every step of the orderly exit,
// with no thread of its own still running at the end and (in a sanitizer build)
// no report on its standard error. A long task (a lyrics prefetch of many tracks
// with no network) does not hold the exit up: it stops at once and its caller
// still gets its answer. Nor does a long queue of covers to shrink, during a scan
// or right after it: what the exit left out, the next start's scan makes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/pulse/pulse_daemon.hpp"
#include "support/audio_fixture.hpp"
#include "support/byte_files.hpp"
#include "support/cpu_contention.hpp"
#include "support/fixture_cache.hpp"
#include "support/image_files.hpp"
#include "support/line_socket.hpp"
#include "support/network_namespace.hpp"
#include "support/silent_name_server.hpp"
#include "support/program.hpp"
#include "support/stalled_discord.hpp"
#include "support/temp_dir.hpp"
#include "support/tone_album.hpp"
#include "support/tool_output.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Three tones of one album, each with a cover of its own colour, and a folder
// cover: four pictures for the thumbnail workers.
constexpr const char* kShutdownLibrary = R"PY(
import subprocess
def run(*args):
    subprocess.run(['ffmpeg', '-v', 'error', '-y'] + list(args), check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
for i, (freq, colour) in enumerate([(330, 'red'), (440, 'green'), (550, 'blue')]):
    run('-f', 'lavfi', '-i', 'color=c=%s:s=320x320' % colour, '-frames:v', '1', 'cover%d.png' % i)
    run('-f', 'lavfi', '-i', 'sine=frequency=%d:duration=20:sample_rate=44100' % freq, '-i', 'cover%d.png' % i,
        '-map', '0:a', '-map', '1:v', '-c:v', 'png', '-disposition:v', 'attached_pic', '-ac', '2',
        '-metadata', 'title=Tone %d' % (i + 1), '-metadata', 'artist=Tester', '-metadata', 'album=Tones',
        '-metadata', 'track=%d' % (i + 1), '%02d.flac' % (i + 1))
run('-f', 'lavfi', '-i', 'color=c=yellow:s=400x400', '-frames:v', '1', 'cover.jpg')
subprocess.run('rm cover0.png cover1.png cover2.png', shell=True, check=True)
)PY";

fs::path shutdown_library() {
    static const auto made = test::cached_fixture("shutdown-library", kShutdownLibrary, [](const fs::path& dir) {
        return test::run_tool({"/usr/bin/python3", "-c", kShutdownLibrary}, dir);
    });
    if (!made) ADD_FAILURE() << made.error();
    return made ? *made : fs::path{};
}


std::size_t count_thumbnails(const fs::path& root) {
    std::size_t count = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const auto name = it->path().filename().string();
        if (name.size() > 7 && name.ends_with("_2x.jpg")) ++count;
    }
    return count;
}

// The first number after `key` in a JSON answer, or 0.
std::uint64_t number_after(const std::string& json, const std::string& key) {
    std::smatch match;
    const std::regex pattern("\"" + key + "\":([0-9]+)");
    return std::regex_search(json, match, pattern) ? std::stoull(match[1].str()) : 0;
}

// A sanitizer build runs many times slower (the image library above all), and
// the thread sanitizer keeps a background thread of its own in every process.
constexpr auto kExitBound = test::build_bound(30s, 150s);
#if defined(__SANITIZE_THREAD__)
constexpr const char* kThreadsLeft = "threads=3";
#else
constexpr const char* kThreadsLeft = "threads=2";  // the main thread and the log writer
#endif

TEST(Shutdown, SigtermWithEveryBackgroundThreadBusyExitsCleanly) {
    test::PulseDaemon pulse{{test::NullSink{"alpha", "Alpha"}}};
    test::TempDir dir;
    test::Program program(dir.path());
    const auto stderr_text = [&] { return test::read_text(dir.path() / "stderr.txt"); };
    ASSERT_FALSE(program.wait_for_address().empty()) << stderr_text();
    const auto bridge = [&](const std::string& command, const std::string& args = "{}") {
        return test::call(dir.path(), command, args);
    };
    fs::path db;
    ASSERT_TRUE(test::wait_until(
        [&] { return !(db = test::find_file_named(dir.path() / "data", "data.db")).empty(); }, 30s));
    ASSERT_TRUE(test::wait_until([&] { return bridge("get_profile_setting", R"({"key":"player.volume"})").status == 0; },
                                 30s));

    // The scan: extraction workers, and the thumbnail workers for four covers.
    const auto music = dir.path() / "music";
    fs::copy(shutdown_library(), music);
    test::sqlite_answer(db, "INSERT INTO library (name, created_at, updated_at) VALUES ('Music', 1, 1); "
               "INSERT INTO library_folder (library_id, path) VALUES (1, '" + music.string() + "');");
    const auto scanned = bridge("scan_folder", R"({"folderId":1,"deep":false})");
    ASSERT_EQ(scanned.status, 0) << scanned.out << scanned.err;
    const auto ids = test::sqlite_answer(db, "SELECT group_concat(id) FROM (SELECT id FROM track ORDER BY file_path);");
    ASSERT_EQ(std::count(ids.begin(), ids.end(), ','), 2) << ids;
    // The workers have begun; the exit may well come while they still work.
    ASSERT_TRUE(test::wait_until([&] { return count_thumbnails(dir.path() / "data") >= 1; }, 60s));

    // Playback: the decoder and output threads.
    const auto played =
        bridge("player_play_tracks", R"({"sourceType":"album","trackIds":[)" + ids + R"(],"startIndex":0})");
    ASSERT_EQ(played.status, 0) << played.out << played.err;
    EXPECT_TRUE(test::wait_until(
        [&] { return bridge("player_get_state").out.find(R"("state":"playing")") != std::string::npos; }, 30s))
        << bridge("player_get_state").out;

    // MPD: the server's runtime and two connection threads, one waiting in idle.
    const auto enabled = bridge("mpd_set_config", R"({"cfg":{"enabled":true,"port":0,"password":""}})");
    ASSERT_EQ(enabled.status, 0) << enabled.out << enabled.err;
    const auto port = static_cast<std::uint16_t>(number_after(enabled.out, "port"));
    ASSERT_NE(port, 0) << enabled.out;
    test::LineSocket idle(port);
    ASSERT_TRUE(idle.connected());
    EXPECT_EQ(idle.read_line(30s), "OK MPD 0.23.0");
    ASSERT_TRUE(idle.send("idle\n"));
    test::LineSocket asking(port);
    ASSERT_TRUE(asking.connected());
    EXPECT_EQ(asking.read_line(30s), "OK MPD 0.23.0");
    ASSERT_TRUE(asking.send("status\n"));
    EXPECT_NE(asking.answer(30s).find("state: play"), std::string::npos);

    const auto stopped_at = std::chrono::steady_clock::now();
    const int status = program.stop(SIGTERM, kExitBound + 30s);
    const auto took = std::chrono::steady_clock::now() - stopped_at;
    const std::string err = stderr_text();
    ASSERT_EQ(status, 0) << err;
    EXPECT_LT(took, kExitBound) << "the orderly exit took too long";
    // Every step of the orderly exit, in order, ending with no thread of ours left.
    std::size_t at = 0;
    for (const std::string step : {"exit requested", "exit: resume point handled", "stopped", kThreadsLeft}) {
        const auto found = err.find(step, at);
        ASSERT_NE(found, std::string::npos) << "missing \"" << step << "\" after offset " << at << " in\n" << err;
        at = found;
    }
    for (const char* report : {"ThreadSanitizer", "AddressSanitizer", "LeakSanitizer", "runtime error:"})
        EXPECT_EQ(err.find(report), std::string::npos) << report << " in\n" << err;
    // The idle client saw the server go away.
    EXPECT_TRUE(idle.closed_by_peer(5s));
}

// A hundred and fifty albums of one short track, each folder with a cover of
// its own (`side` x `side`, every frame of the pattern a different picture): a
// scan queues far more thumbnails than the workers make in a few seconds, and
// with large covers reading each album's cover is a good part of its scan.
constexpr int kCoveredAlbums = 150;
constexpr const char* kCoveredAlbumsScript = R"PY(
import os, subprocess
def run(*args):
    subprocess.run(['ffmpeg', '-v', 'error', '-y'] + list(args), check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
count = 150
run('-f', 'lavfi', '-i', 'testsrc2=s=%dx%d:r=25' % (side, side), '-frames:v', str(count), '-q:v', '3', 'c%03d.jpg')
run('-f', 'lavfi', '-i', 'sine=frequency=440:duration=0.3:sample_rate=44100', '-ac', '1', 'base.flac')
for i in range(1, count + 1):
    folder = 'album%03d' % i
    os.mkdir(folder)
    os.rename('c%03d.jpg' % i, os.path.join(folder, 'cover.jpg'))
    run('-i', 'base.flac', '-c', 'copy', '-metadata', 'title=Song %d' % i, '-metadata', 'artist=Tester',
        '-metadata', 'album=Album %d' % i, '-metadata', 'track=1', os.path.join(folder, '01.flac'))
os.remove('base.flac')
)PY";

// The albums with covers of `side` pixels square, made once per size.
fs::path covered_albums(int side) {
    const std::string script = "side = " + std::to_string(side) + "\n" + kCoveredAlbumsScript;
    const auto made = test::python_fixture("covered-albums-150-" + std::to_string(side), script);
    if (!made) ADD_FAILURE() << made.error();
    return made ? *made : fs::path{};
}

// What the artwork folder holds: the covers, and the names of their thumbnails.
struct ArtworkFolder {
    std::vector<std::string> covers;  // hashes
    std::set<std::string> thumbnails;
    std::vector<std::string> partials;
};

ArtworkFolder read_artwork_folder(const fs::path& folder) {
    ArtworkFolder found;
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.ends_with(".partial"))
            found.partials.push_back(name);
        else if (name.ends_with("_1x.jpg") || name.ends_with("_2x.jpg"))
            found.thumbnails.insert(name);
        else if (name.ends_with(".jpg"))
            found.covers.push_back(it->path().stem().string());
    }
    return found;
}

// The covers still without one of their two thumbnails.
std::size_t covers_lacking_thumbnails(const ArtworkFolder& folder) {
    return static_cast<std::size_t>(std::count_if(folder.covers.begin(), folder.covers.end(), [&](const std::string& hash) {
        return !folder.thumbnails.contains(hash + "_1x.jpg") || !folder.thumbnails.contains(hash + "_2x.jpg");
    }));
}

// Generous for a loaded machine: the exit itself takes a fraction of a second,
// where the thumbnail workers' queue alone once held it for several.
// The next start remakes up to 150 pairs of thumbnails on its one background
// worker; the program's own decoders and scaler run several times slower under
// the sanitizers, which instrument every pixel they touch.
// A stop in the middle of a scan of large covers ends its reading at the file
// and the folder each worker is at, the same bound.
// 150 pairs of thumbnails of large covers take that one worker, which yields
// to the rest of the machine, longer than a test may run on a busy two-core
// machine (31 pairs in two minutes, beside another test), and longer still
// under the sanitizers; so the large covers' case ends with the exit and what
// the scan claimed, and the next start's remake is the same path the other two
// cases prove.
constexpr int kLargestRemadeCoverSide = 1000;
// Two of these tests side by side on a two-core machine remade 137 of 150
// pairs in two minutes, the worker yielding to both.
constexpr auto kRemadeBound = 240s;
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr auto kCoverExitBound = 10s;
// The cases whose next start remakes the thumbnails: under the sanitizers the
// thumbnail worker is several times slower, so covers of a quarter of the
// pixels still leave it a queue far longer than the exit bound at the stop (a
// queue deaf to the stop would hold the exit for most of a minute), while the
// remake of 150 pairs of 1000-pixel covers took the two cases 206 s each
// under ThreadSanitizer.
constexpr int kQueuedCoverSide = 500;
#else
constexpr auto kCoverExitBound = 2s;
constexpr int kQueuedCoverSide = 1000;
#endif

enum class SignalMoment { DuringTheScan, RightAfterTheScan };

// The number after " key=" in a log line; none when the line has no such field.
std::optional<std::uint64_t> log_field(const std::string& line, const std::string& key) {
    const auto at = line.find(" " + key + "=");
    if (at == std::string::npos) return std::nullopt;
    return std::stoull(line.substr(at + key.size() + 2));
}

// The first start's scan of a new library, whether the stop cut it short or
// not, logs one last line that claims no more than it did: "scan complete" only
// once every file was read and added, else "scan stopped", whose counts are
// what the database holds.
void expect_the_scan_says_how_far_it_went(const std::string& logs, const fs::path& db) {
    const std::string complete = test::line_with(logs, "scan complete ");
    const std::string stopped = test::line_with(logs, "scan stopped folder_id=");
    ASSERT_NE(complete.empty(), stopped.empty()) << logs;
    const std::string& line = complete.empty() ? stopped : complete;
    const auto added = log_field(line, "added");
    const auto extracted = log_field(line, "extracted");
    ASSERT_TRUE(added && extracted) << line;
    EXPECT_EQ(test::sqlite_answer(db, "SELECT COUNT(*) FROM track"), std::to_string(*added)) << line;
    EXPECT_LE(*added, *extracted) << line;
    if (!complete.empty()) {
        EXPECT_EQ(*added, static_cast<std::uint64_t>(kCoveredAlbums)) << line;
        EXPECT_EQ(*extracted, static_cast<std::uint64_t>(kCoveredAlbums)) << line;
    } else {
        EXPECT_LE(*extracted, static_cast<std::uint64_t>(kCoveredAlbums)) << line;
    }
}

// Large covers make each file of the scan slow to read and its folder-cover pass
// long: a stop during it must not wait for the rest of the files or the pass.
struct CoverCase {
    const char* name;
    SignalMoment moment;
    int cover_side;
    std::size_t covers_before_stop;  // during the scan: the covers it has stored by then
    // The program runs on one core, which busy threads of the test share with
    // it from the stop on: its background thumbnail worker then gets little of
    // that core, as on a loaded machine, and every stage of the exit must still
    // hear the stop at once.
    bool contended = false;
};

// Busy threads on the program's one core while it stops; a few per core is
// what a loaded desktop runs.
constexpr int kContendingThreads = 6;
// From the scan's last line to the program's last, in a contended exit: three
// times what it takes here; a thumbnail worker that heard the stop only when it
// was joined took 770 ms and more.
constexpr auto kContendedStageBound = test::build_bound(std::chrono::milliseconds(750), kCoverExitBound);
// The whole exit when the program shares its one core with the busy threads
// and each reader still syncs a large cover to disk: 1.6 s on a CI machine,
// where a thumbnail queue deaf to the stop would hold it for a minute.
constexpr auto kContendedExitBound = test::build_bound(std::chrono::milliseconds(5000), kCoverExitBound);

// When a log line was written, from its time stamp ("2026-01-31T20:10:54.086356+00:00 ..."),
// since the epoch; none for a line without one.
std::optional<std::chrono::microseconds> logged_at(const std::string& line) {
    std::tm day{};
    long micros = 0;
    if (line.size() < 26 || std::sscanf(line.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%6ld", &day.tm_year, &day.tm_mon,
                                        &day.tm_mday, &day.tm_hour, &day.tm_min, &day.tm_sec, &micros) != 7)
        return std::nullopt;
    day.tm_year -= 1900;
    day.tm_mon -= 1;
    return std::chrono::seconds(::timegm(&day)) + std::chrono::microseconds(micros);
}

// When a file was last written, since the epoch.
std::chrono::microseconds written_at(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    return std::chrono::seconds(info.st_mtim.tv_sec) +
           std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::nanoseconds(info.st_mtim.tv_nsec));
}

// The scan's last line: "scan stopped" when the stop cut it short, else "scan complete".
std::string last_scan_line(const std::string& logs) {
    const std::string stopped = test::line_with(logs, "scan stopped folder_id=");
    return stopped.empty() ? test::line_with(logs, "scan complete ") : stopped;
}

// A stop during the scan ends each reader at the file it is at: after the exit
// was asked for, at most one cover per reader is stored, while a scan or cover
// pass deaf to the stop stores the cover of every file or folder left. Counted
// by the covers' own times (which lag a write by a clock tick at most, so never
// count one too many), not by how long the stage took: each of those files still
// syncs its cover to disk, and on a CI machine this stage once took a second
// where it takes a tenth here.
void expect_the_readers_ended_at_their_files(const std::string& logs, const fs::path& artwork) {
    const auto readers = log_field(last_scan_line(logs), "parallelism");
    const auto asked = logged_at(test::line_with(logs, "exit requested"));
    ASSERT_TRUE(readers && asked) << logs;
    std::uint64_t after = 0;
    for (const auto& hash : read_artwork_folder(artwork).covers) {
        if (written_at(artwork / (hash + ".jpg")) > *asked) ++after;
    }
    EXPECT_LE(after, *readers) << after << " covers stored after the exit was asked for\n" << logs;
}

// From the scan's last line (readers joined, the batch committed, the passes
// cut short) to the program's last (the thumbnail workers joined among the
// rest), timed by the program's own log.
void expect_the_exit_after_the_scan_heard_the_stop(const std::string& logs) {
    const auto asked = logged_at(test::line_with(logs, "exit requested"));
    const auto scan_ended = logged_at(last_scan_line(logs));
    const auto ended = logged_at(test::line_with(logs, "stopped status="));
    ASSERT_TRUE(asked && scan_ended && ended) << logs;
    EXPECT_LT(*ended - std::max(*asked, *scan_ended), kContendedStageBound)
        << "the exit after the scan waited\n" << logs;
}

void PrintTo(const CoverCase& c, std::ostream* out) { *out << c.name; }

class ExitWithCoversQueued : public ::testing::TestWithParam<CoverCase> {};

// SIGTERM while the workers have a long queue of covers to shrink ends the
// program within the bound, leaves no thumbnail half written, and the next
// start's scan makes every thumbnail the exit left out.
TEST_P(ExitWithCoversQueued, EndsPromptlyAndTheNextScanMakesWhatWasLeftOut) {
    test::TempDir dir;
    const auto music = dir.path() / "music";
    const CoverCase& param = GetParam();
    fs::copy(covered_albums(param.cover_side), music, fs::copy_options::recursive);
    fs::path db;
    fs::path artwork;
    bool scan_running = false;
    constexpr const char* kTaskset = "/usr/bin/taskset";
    const std::optional<int> core =
        param.contended && fs::exists(kTaskset) ? test::last_allowed_cpu() : std::optional<int>{};
    {
        auto launch = test::clean_session_launch(dir.path());
        if (core) launch.argv.insert(launch.argv.begin(), {kTaskset, "-c", std::to_string(*core)});
        test::Program program(launch);
        ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
        db = test::wait_for_profile_db(dir.path());
        ASSERT_FALSE(db.empty()) << program.report();
        artwork = db.parent_path() / "artwork";
        test::sqlite_answer(db, "INSERT INTO library (name, created_at, updated_at) VALUES ('Music', 1, 1); "
                                "INSERT INTO library_folder (library_id, path) VALUES (1, '" + music.string() + "');");
        auto scan = test::program_launch(dir.path(), program.env());
        scan.argv.insert(scan.argv.end(), {"call", "scan_folder", R"({"folderId":1,"deep":false})"});
        scan.out = dir.path() / "scan.out.txt";
        scan.err = dir.path() / "scan.err.txt";
        test::Program caller(scan);
        if (param.moment == SignalMoment::DuringTheScan) {
            // The scan has stored covers and queued their thumbnails.
            ASSERT_TRUE(test::wait_until(
                [&] { return read_artwork_folder(artwork).covers.size() >= param.covers_before_stop; }, 60s))
                << program.report();
        } else {
            ASSERT_TRUE(test::wait_until([&] { return caller.exit_status().has_value(); }, 120s)) << caller.report();
            ASSERT_EQ(caller.exit_status(), 0) << caller.report();
        }
        scan_running = !caller.exit_status().has_value();

        std::optional<test::CpuContention> load;
        if (core) load.emplace(*core, kContendingThreads);
        const auto asked = std::chrono::steady_clock::now();
        const int status = program.stop(SIGTERM, 60s);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
        load.reset();
        std::printf("the exit took %lld ms (scan %s)\n", static_cast<long long>(took.count()),
                    scan_running ? "running" : "done");
        EXPECT_EQ(status, 0) << program.report();
        EXPECT_LT(took, core ? kContendedExitBound : kCoverExitBound) << program.report();
        ASSERT_TRUE(test::wait_until([&] { return caller.exit_status().has_value(); }, 30s)) << caller.report();
    }
    expect_the_scan_says_how_far_it_went(test::program_logs(dir.path()), db);
    const auto left = read_artwork_folder(artwork);
    const std::string logs = test::program_logs(dir.path());
    if (scan_running) expect_the_readers_ended_at_their_files(logs, artwork);
    if (core) expect_the_exit_after_the_scan_heard_the_stop(logs);

    EXPECT_TRUE(left.partials.empty()) << left.partials.front();
    for (const auto& name : left.thumbnails) {
        const auto bytes = test::read_file(artwork / name);
        test::JpegHeader header;
        EXPECT_TRUE(test::read_jpeg_header(bytes, header) && bytes.size() > 2 && bytes[bytes.size() - 2] == 0xFF &&
                    bytes.back() == 0xD9)
            << name << " is not a whole JPEG";
    }
    if (param.moment == SignalMoment::RightAfterTheScan) {
        ASSERT_EQ(left.covers.size(), static_cast<std::size_t>(kCoveredAlbums));
        ASSERT_GT(covers_lacking_thumbnails(left), 0u) << "every thumbnail was made before the exit: nothing to show";
    }

    if (param.cover_side > kLargestRemadeCoverSide) return;
    // The next start: a scan of the same folder makes the thumbnails still missing.
    test::Program program(test::clean_session_launch(dir.path()));
    ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
    ASSERT_TRUE(test::wait_for_active_profile(program, dir.path(), 1)) << program.report();
    const auto rescanned = test::call(dir.path(), "scan_folder", R"({"folderId":1,"deep":false})", program.env());
    ASSERT_EQ(rescanned.status, 0) << rescanned.out << rescanned.err;
    ArtworkFolder now;
    EXPECT_TRUE(test::wait_until(
        [&] {
            now = read_artwork_folder(artwork);
            return now.covers.size() == static_cast<std::size_t>(kCoveredAlbums) && covers_lacking_thumbnails(now) == 0;
        },
        kRemadeBound))
        << now.covers.size() << " covers, " << covers_lacking_thumbnails(now) << " without both thumbnails";
    // What the stop left unread, tracks and album covers, the next scan took up.
    EXPECT_EQ(test::sqlite_answer(db, "SELECT COUNT(*) FROM track"), std::to_string(kCoveredAlbums));
    EXPECT_EQ(test::sqlite_answer(db, "SELECT COUNT(*) FROM album WHERE artwork_id IS NULL"), "0");
    EXPECT_EQ(program.stop(SIGTERM, 60s), 0) << program.report();
}

INSTANTIATE_TEST_SUITE_P(Moments, ExitWithCoversQueued,
                         ::testing::Values(CoverCase{"DuringTheScan", SignalMoment::DuringTheScan, kQueuedCoverSide, 1},
                                           CoverCase{"RightAfterTheScan", SignalMoment::RightAfterTheScan,
                                                     kQueuedCoverSide, 0},
                                           CoverCase{"DuringTheScanOfLargeCovers", SignalMoment::DuringTheScan, 2500,
                                                     kCoveredAlbums / 3, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Far above the half second the exit takes, far below the five seconds that
// one unanswered request to Discord waits.
constexpr auto kDiscordExitBound = test::build_bound(3s, 10s);

// A Discord client that takes the connection and then answers nothing: while
// the presence waits on it, with the starting track's publication waiting for
// its answer too, SIGTERM still ends the program at once.
TEST(Shutdown, SigtermWhileDiscordHasStoppedAnsweringEndsTheProcessAtOnce) {
    test::PulseDaemon pulse{{test::NullSink{"alpha", "Alpha"}}};
    test::TempDir dir;
    test::Program program(dir.path());
    ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
    const auto db = test::wait_for_profile_db(dir.path());
    ASSERT_FALSE(db.empty()) << program.report();
    const auto music = dir.path() / "music";
    fs::copy(test::tone_album(), music);
    const auto scanned = test::scan_new_library(dir.path(), db, music);
    ASSERT_EQ(scanned.status, 0) << scanned.out << scanned.err;
    const auto first = test::sqlite_answer(db, "SELECT min(id) FROM track;");

    // Where the program looks for Discord first: its runtime folder.
    test::StalledDiscord discord(dir.path() / "run" / "discord-ipc-0");
    ASSERT_TRUE(discord.listening());
    const auto played = test::call(dir.path(), "player_play_tracks",
                                   R"({"sourceType":"album","trackIds":[)" + first + R"(],"startIndex":0})");
    ASSERT_EQ(played.status, 0) << played.out << played.err;
    ASSERT_TRUE(test::wait_until([&] { return discord.accepted() >= 1; }, 30s)) << test::program_logs(dir.path());

    const auto asked = std::chrono::steady_clock::now();
    const int status = program.stop(SIGTERM, 60s);
    const auto took = std::chrono::steady_clock::now() - asked;
    EXPECT_EQ(status, 0) << program.report();
    EXPECT_LT(took, kDiscordExitBound) << "the exit waited for Discord\n" << program.report();
    EXPECT_NE(test::read_text(dir.path() / "stderr.txt").find("stopped"), std::string::npos) << program.report();
}

// A client of the media controls' artwork server that connects and never asks:
// the server's thread sits with it for the five seconds the exchange allows,
// and SIGTERM still ends the program at once.
TEST(Shutdown, SigtermWhileTheArtworkServerWaitsOnASilentClientEndsTheProcessAtOnce) {
    test::TempDir dir;
    test::Program program(dir.path());
    ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
    const std::regex bound(R"(artwork server bound on 127\.0\.0\.1.*port=(\d+))");
    std::smatch found;
    std::string logs;
    ASSERT_TRUE(test::wait_until(
        [&] {
            logs = test::program_logs(dir.path());
            return std::regex_search(logs, found, bound);
        },
        30s))
        << logs;
    const test::LineSocket silent(static_cast<std::uint16_t>(std::stoi(found[1].str())));
    ASSERT_TRUE(silent.connected());
    std::this_thread::sleep_for(300ms);  // the serving thread takes the connection

    const auto asked = std::chrono::steady_clock::now();
    const int status = program.stop(SIGTERM, 60s);
    const auto took = std::chrono::steady_clock::now() - asked;
    EXPECT_EQ(status, 0) << program.report();
    EXPECT_LT(took, kDiscordExitBound) << "the exit waited for the artwork client\n" << program.report();
}

// Sixty short tagged tracks, each one a request to the lyrics services.
constexpr const char* kManyTracks = R"PY(
import subprocess
subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=0.2',
                '-ac', '1', 'base.flac'], check=True)
for i in range(1, 61):
    subprocess.run(['ffmpeg', '-v', 'error', '-y', '-i', 'base.flac', '-c', 'copy', '-metadata', 'title=Song %d' % i,
                    '-metadata', 'artist=Nobody %d' % i, '-metadata', 'album=Many', '-metadata', 'track=%d' % i,
                    'track%02d.flac' % i], check=True)
subprocess.run(['rm', 'base.flac'], check=True)
)PY";

fs::path many_tracks() {
    static const auto made = test::cached_fixture("sixty-tagged-tracks", kManyTracks, [](const fs::path& dir) {
        return test::run_tool({"/usr/bin/python3", "-c", kManyTracks}, dir);
    });
    if (!made) ADD_FAILURE() << made.error();
    return made ? *made : fs::path{};
}

// Far above the half second the exit takes, far below the half minute that
// the walk through the rest of the tracks took.
constexpr auto kStopBound = test::build_bound(3s, 10s);

// Inside a network namespace of the test's own: the program with a library of
// sixty tracks, and a caller whose lyrics prefetch walks through them.
class ShutdownInNamespace : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::inside_network_namespace()) GTEST_SKIP() << "runs inside the test's network namespace";
        ASSERT_TRUE(test::run_tool({"ip", "link", "set", "lo", "up"}));
    }

    void start_program_and_prefetch() {
        program.emplace(test::clean_session_launch(dir.path()));
        ASSERT_FALSE(program->wait_for_address().empty()) << program->report();
        const auto db = test::wait_for_profile_db(dir.path());
        ASSERT_FALSE(db.empty()) << program->report();
        const auto music = dir.path() / "music";
        fs::copy(many_tracks(), music);
        const auto scanned = test::scan_new_library(dir.path(), db, music);
        ASSERT_EQ(scanned.status, 0) << scanned.out << scanned.err;
        ASSERT_EQ(test::sqlite_answer(db, "SELECT count(*) FROM track"), "60");
        prefetch = test::program_launch(dir.path(), program->env());
        prefetch.argv.insert(prefetch.argv.end(), {"call", "prefetch_library_lyrics"});
        prefetch.out = dir.path() / "prefetch.out.txt";
        prefetch.err = dir.path() / "prefetch.err.txt";
        caller.emplace(prefetch);
    }

    // SIGTERM ends the program at once, and the caller hears that the walk
    // stopped short, before its last track.
    void expect_a_prompt_exit_and_an_answer() {
        const auto asked = std::chrono::steady_clock::now();
        const int status = program->stop(SIGTERM, 40s);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
        std::printf("the exit took %lld ms\n", static_cast<long long>(took.count()));
        EXPECT_EQ(status, 0) << program->report();
        EXPECT_LT(took, kStopBound) << program->report();
        ASSERT_TRUE(test::wait_until([&] { return caller->exit_status().has_value(); }, 10s)) << caller->report();
        EXPECT_EQ(caller->exit_status(), 0) << caller->report();
        EXPECT_NE(test::read_text(prefetch.out).find(R"("cancelled":true)"), std::string::npos) << caller->report();
        EXPECT_EQ(test::line_with(test::program_logs(dir.path()), "prefetch failed track_id=60"), "");
    }

    test::TempDir dir;
    std::optional<test::Program> program;
    test::Launch prefetch;
    std::optional<test::Program> caller;
};

// Nothing answers: every lookup of the lyrics services fails at once, and the
// walk paces itself between tracks as it does against a real service.
TEST_F(ShutdownInNamespace, SigtermDuringALongPrefetchEndsTheProcessAtOnceAndTheCallIsAnswered) {
    start_program_and_prefetch();
    ASSERT_TRUE(test::wait_until(
        [&] { return test::program_logs(dir.path()).find("LRCLIB prefetch failed track_id=3") != std::string::npos; },
        20s))
        << test::program_logs(dir.path());
    expect_a_prompt_exit_and_an_answer();
}

// A name server that takes the questions and never answers: the walk's first
// lookup hangs for the system's whole lookup time-out.
TEST_F(ShutdownInNamespace, SigtermWhileALookupHangsEndsTheProcessAtOnce) {
    const auto resolv = dir.path() / "resolv.conf";
    { std::ofstream(resolv) << "nameserver 127.0.0.1\noptions timeout:10 attempts:3\n"; }
    ASSERT_TRUE(test::run_tool({"mount", "--bind", resolv.string(), "/etc/resolv.conf"}));
    const test::SilentNameServer name_server;
    ASSERT_TRUE(name_server.listening());
    start_program_and_prefetch();
    ASSERT_TRUE(name_server.asked(20s)) << test::program_logs(dir.path());
    expect_a_prompt_exit_and_an_answer();
}

TEST(Shutdown, SigtermDuringALongTaskEndsTheProcessAtOnce) {
    // A mount namespace too, where the second case puts a name server of its own.
    test::expect_passed_in_network_namespace("ShutdownInNamespace.*", 2, test::NamespaceSysfs::Own);
}

}  // namespace
}  // namespace larkspin
