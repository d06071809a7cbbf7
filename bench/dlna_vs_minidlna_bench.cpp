// The media server beside Debian's minidlna, over the same generated library of
// 1,000 tracks in one folder and one album, each server alone in a network
// namespace of its own and joined to the benchmark's namespace by a veth pair:
// - the walk of the folder's and the album's 1,000 children in two Browse pages
//   of 500, each answer checked by a few plain searches (its size, TotalMatches,
//   NumberReturned, the items counted), not parsed: a full parse of answers this
//   large costs the client as much as a fast server takes, the same for both
//   servers, which pulls every ratio toward 1. Once as a renderer walks them
//   again ("repeated"), and once after a commit to our library before each walk
//   (untimed), so that every page of ours is read afresh ("cold"), as on the
//   first walk after a scan or an edit; minidlna keeps no answers, so its two
//   walks are the same;
// - a discovery round: a multicast search for "ssdp:all" until every reply the
//   server sends has come, then the description of the first reply fetched and
//   parsed.
// Every iteration runs both sides, the first side alternating; the iteration time
// is ours. The counters hold both medians and their ratio (ours / minidlna), the
// reply counts, and the time from the first reply to the parsed description.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.hpp"
#include "support/own_network.hpp"
#include "support/running_program.hpp"
#include "support/temp_folder.hpp"
#include "support/upnp_client.hpp"
#include "support/veth_peer.hpp"

namespace {

namespace fs = std::filesystem;
namespace bench = larkspin::bench;
namespace upnp = larkspin::bench::upnp;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kTracks = 1000;
constexpr int kPage = 500;
const std::string kFolderTitle = "Bench Folder";
const std::string kAlbumTitle = "Bench Album";

// The benchmark runs as root of a user namespace of its own with a network
// namespace of its own, entered before main.
const std::string kNamespaceFault = bench::enter_own_network();

fs::path corpus_music() {
    const fs::path root = fs::path(LARKSPIN_BENCH_DATA) / "dlna-1000";
    const std::string command = "/usr/bin/python3 '" + std::string(LARKSPIN_BENCH_TOOLS) + "/make_dlna_corpus.py' '" +
                                root.string() + "' " + std::to_string(kTracks);
    if (std::system(command.c_str()) != 0) throw std::runtime_error("make_dlna_corpus.py failed");
    return root / "music";
}

double ms_since(Clock::time_point began) {
    return std::chrono::duration<double, std::milli>(Clock::now() - began).count();
}

// What a renderer needs of one server, found once before the timing.
struct Target {
    std::string local_ip;  // the benchmark's end of the pair
    upnp::Url control;
    std::string folder_id;
    std::string album_id;
    std::size_t replies = 0;  // replies to one "ssdp:all" search
};

// Polls `find` until it answers, for up to `limit`; each failure's text is kept.
template <class Find>
auto wait_for(Find find, std::chrono::seconds limit, const std::string& what) {
    const auto deadline = Clock::now() + limit;
    std::string last;
    for (;;) {
        try {
            if (auto found = find()) return *found;
        } catch (const std::exception& e) {
            last = e.what();
        }
        if (Clock::now() > deadline) throw std::runtime_error(what + " did not come: " + last);
        std::this_thread::sleep_for(200ms);
    }
}

// The location that a search from `local_ip` finds, once the server answers.
Target discover(const std::string& local_ip) {
    Target target;
    target.local_ip = local_ip;
    // The replies of one search, counted over a whole second: the number to wait for later.
    const auto replies = wait_for(
        [&]() -> std::optional<std::vector<upnp::SearchReply>> {
            auto got = upnp::search(local_ip, "ssdp:all", 100, 1500ms);
            if (got.empty()) return std::nullopt;
            return got;
        },
        60s, "a search reply");
    target.replies = replies.size();
    const auto location = larkspin::text::header_value(replies.front().text, "LOCATION");
    if (!location) throw std::runtime_error("a reply without LOCATION");
    target.control = upnp::fetch_description(*location).content_directory_control;
    // The library is ready when both containers list every track.
    const auto full = [&](const std::string& title) {
        return wait_for(
            [&]() -> std::optional<std::string> {
                auto found = upnp::find_container(target.control, title);
                if (!found || found->child_count != kTracks) return std::nullopt;
                return found->id;
            },
            180s, "the container " + title + " with every track");
    };
    target.folder_id = full(kFolderTitle);
    target.album_id = full(kAlbumTitle);
    return target;
}

// minidlna in its namespace, serving the corpus, found and ready.
struct MinidlnaSide {
    larkspin::test::VethPeer peer{"mdlan", "10.9.2.1/24", "mdpeer", "10.9.2.2/24"};
    bench::TempFolder dir;
    pid_t pid = -1;
    Target target;

    explicit MinidlnaSide(const fs::path& music) {
        fs::create_directories(dir.path() / "db");
        const fs::path conf = dir.path() / "minidlna.conf";
        std::ofstream(conf) << "media_dir=A," << music.string() << "\n"
                            << "db_dir=" << (dir.path() / "db").string() << "\n"
                            << "log_dir=" << dir.path().string() << "\n"
                            << "port=8200\nfriendly_name=minidlna-bench\ninotify=no\nnetwork_interface=mdpeer\n";
        pid = bench::spawn_program(peer.in_peer_argv({"minidlnad", "-f", conf.string(), "-S", "-R", "-P",
                                                      (dir.path() / "minidlna.pid").string()}),
                                   dir.path() / "minidlna.out");
        target = discover("10.9.2.1");
    }
    ~MinidlnaSide() {
        if (pid > 0) bench::stop_program(pid, 10s);
    }
};

// Our program in its namespace, the corpus scanned into its library and the
// media server switched on.
struct OurSide {
    larkspin::test::VethPeer peer{"lslan", "10.9.1.1/24", "lspeer", "10.9.1.2/24"};
    std::unique_ptr<bench::RunningProgram> program;
    Target target;

    fs::path profile_db() const {
        if (!fs::exists(program->dir() / "data")) return {};
        for (const auto& entry : fs::recursive_directory_iterator(program->dir() / "data"))
            if (entry.path().filename() == "data.db") return entry.path();
        return {};
    }
    void sql(const fs::path& db, const std::string& text) const {
        if (bench::run_program({"sqlite3", "-cmd", ".timeout 10000", db.string(), text},
                               program->dir() / "sqlite.out") != 0)
            throw std::runtime_error("sqlite3 failed: " + text);
    }

    explicit OurSide(const fs::path& music) {
        program = std::make_unique<bench::RunningProgram>(LARKSPIN_PROGRAM, peer.in_peer_argv({}));
        const fs::path db = wait_for(
            [&]() -> std::optional<fs::path> {
                const fs::path found = profile_db();
                if (found.empty() || !program->call("get_profile_setting", R"({"key":"player.volume"})"))
                    return std::nullopt;
                return found;
            },
            60s, "the profile database");
        sql(db,
            "INSERT INTO library (name, created_at, updated_at) VALUES ('Music', 1, 1); "
            "INSERT INTO library_folder (library_id, path) VALUES (1, '" +
                music.string() + "');");
        if (!program->call("scan_folder", R"({"folderId":1,"deep":false})")) throw std::runtime_error("scan failed");
        const auto status =
            program->call("dlna_set_config", R"({"cfg":{"enabled":true,"server_name":"larkspin-bench","port":8200}})");
        if (!status || status->find("\"running\":true") == std::string::npos) {
            throw std::runtime_error("dlna_set_config: " + status.value_or("failed"));
        }
        target = discover("10.9.1.1");
    }
};

struct Sides {
    fs::path music = corpus_music();
    OurSide ours{music};
    MinidlnaSide minidlna{music};
};

Sides& sides() {
    static Sides both;
    return both;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// One side's timed work: milliseconds, throwing when the answer is wrong; the
// extra figure is the work's own (the discovery's first reply to description).
struct Timed {
    double ms = 0;
    double extra_ms = 0;
};
using Work = std::function<Timed(const Target&)>;

void beside_minidlna(benchmark::State& state, const Work& work, const std::string& extra_name = {}) {
    if (!kNamespaceFault.empty()) {
        state.SkipWithError(kNamespaceFault.c_str());
        return;
    }
    try {
        auto& both = sides();
        std::vector<double> ours, theirs, ours_extra, theirs_extra;
        bool ours_first = true;
        for (auto _ : state) {
            Timed a, b;
            if (ours_first) a = work(both.ours.target);
            b = work(both.minidlna.target);
            if (!ours_first) a = work(both.ours.target);
            ours_first = !ours_first;
            state.SetIterationTime(a.ms / 1000.0);
            ours.push_back(a.ms);
            theirs.push_back(b.ms);
            ours_extra.push_back(a.extra_ms);
            theirs_extra.push_back(b.extra_ms);
        }
        state.counters["ours_median_ms"] = median(ours);
        state.counters["minidlna_median_ms"] = median(theirs);
        state.counters["ratio"] = median(ours) / median(theirs);
        if (!extra_name.empty()) {
            state.counters["ours_" + extra_name + "_ms"] = median(ours_extra);
            state.counters["minidlna_" + extra_name + "_ms"] = median(theirs_extra);
        }
        state.counters["ours_replies"] = static_cast<double>(both.ours.target.replies);
        state.counters["minidlna_replies"] = static_cast<double>(both.minidlna.target.replies);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

Timed walk(const Target& target, const std::string& id) {
    const auto began = Clock::now();
    std::size_t items = 0;
    for (int start = 0; start < kTracks; start += kPage) {
        const auto page = upnp::browse_page_check(target.control, id, start, kPage);
        if (page.total_matches != kTracks)
            throw std::runtime_error("TotalMatches " + std::to_string(page.total_matches));
        if (page.number_returned != static_cast<long>(page.items))
            throw std::runtime_error("NumberReturned " + std::to_string(page.number_returned) + " for " +
                                     std::to_string(page.items) + " items");
        items += page.items;
    }
    const double ms = ms_since(began);
    if (items != static_cast<std::size_t>(kTracks))
        throw std::runtime_error("walked " + std::to_string(items) + " children");
    return {ms, 0};
}

void BM_WalkFolderRepeated(benchmark::State& state) {
    beside_minidlna(state, [](const Target& t) { return walk(t, t.folder_id); });
}

void BM_WalkAlbumRepeated(benchmark::State& state) {
    beside_minidlna(state, [](const Target& t) { return walk(t, t.album_id); });
}

// Any commit moves the library's data version, after which no kept answer is given.
void commit_to_our_library() {
    auto& ours = sides().ours;
    ours.sql(ours.profile_db(), "UPDATE library SET updated_at = updated_at + 1 WHERE id = 1");
}

Timed walk_after_commit(const Target& t, const std::string& id) {
    if (&t == &sides().ours.target) commit_to_our_library();
    return walk(t, id);
}

void BM_WalkFolderCold(benchmark::State& state) {
    beside_minidlna(state, [](const Target& t) { return walk_after_commit(t, t.folder_id); });
}

void BM_WalkAlbumCold(benchmark::State& state) {
    beside_minidlna(state, [](const Target& t) { return walk_after_commit(t, t.album_id); });
}

void BM_Discovery(benchmark::State& state) {
    beside_minidlna(
        state,
        [](const Target& t) {
            const auto began = Clock::now();
            const auto replies = upnp::search(t.local_ip, "ssdp:all", t.replies, 3s);
            if (replies.size() != t.replies)
                throw std::runtime_error("only " + std::to_string(replies.size()) + " replies");
            const auto location = larkspin::text::header_value(replies.front().text, "LOCATION");
            if (!location) throw std::runtime_error("a reply without LOCATION");
            (void)upnp::fetch_description(*location);
            const double ms = ms_since(began);
            return Timed{ms, ms - replies.front().ms};
        },
        "first_reply_to_description");
}

BENCHMARK(BM_WalkFolderRepeated)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkAlbumRepeated)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkFolderCold)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkAlbumCold)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Discovery)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
