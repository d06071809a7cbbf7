// A first scan of 2,000 tagged FLAC files in 100 folders over SMB (a private
// smbd on 127.0.0.1) and over WebDAV (nginx with the dav modules), beside the
// first scan of the same folder on the local disk, in one run. Target: each
// network scan within 3 times the local one. Beside it the share walk alone
// against `smbclient -c 'recurse ON; ls'` over the same folder. Target: within
// 1.5 times the tool's time.
//
// Counters: "local_ms", "smb_ms", "webdav_ms" and the two ratios; "walk_ms",
// "smbclient_ms" and their ratio. A round over its target is labelled "MISS".
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/netlib/live_source.hpp"
#include "app/netlib/registry.hpp"
#include "app/scan/folder.hpp"
#include "app/scan/share_walk.hpp"
#include "core/artwork/thumbnail_workers.hpp"
#include "core/netlib/backend.hpp"
#include "support/child_process.hpp"
#include "support/loopback_port.hpp"
#include "support/nginx_server.hpp"
#include "support/profile_database.hpp"
#include "support/smbd_conf.hpp"
#include "support/temp_folder.hpp"

namespace {

using namespace larkspin;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Serves one generated music corpus over SMB and WebDAV and measures how much slower the
// application's scan and folder walk are there than their yardsticks. Servers holds the two server
// processes for the whole run, while NetworkProfile sets up a new database and fills the
// process-wide source registry for as long as it lives. The scan benchmark builds a profile in
// each round, the walk benchmark one for all rounds. Both check the servers' error text first,
// because a profile needs a running nginx object.
constexpr std::uint32_t kCorpusFiles = 2000;
constexpr double kScanTarget = 3.0;
constexpr double kWalkTarget = 1.5;
constexpr const char* kSmbPassword = "bench-secret";
constexpr const char* kSmbId = "bench-smb";
constexpr const char* kDavId = "bench-dav";

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// The corpus, made once into the build's benchmark folder.
fs::path corpus_root() {
    const fs::path root = fs::path(LARKSPIN_BENCH_DATA) / "network-scan";
    // The `done` entry marks a finished corpus, and the script runs again as long as it is absent.
    // The script's status is not looked at here; Servers tests for `done` afterwards and records
    // the error.
    if (!fs::exists(root / "done"))
        bench::run_program({"/usr/bin/python3", std::string(LARKSPIN_BENCH_TOOLS) + "/make_network_scan_corpus.py",
                            root.string()},
                           fs::path(LARKSPIN_BENCH_DATA) / "network-scan.out");
    return root;
}

// `root` is initialised by corpus_root, so constructing this may first generate the corpus. On an
// early return for a missing corpus `nginx` stays null, hence the rule to check `error` before
// using it.
struct Servers {
    bench::TempFolder dir;
    fs::path root = corpus_root();
    std::unique_ptr<bench::NginxServer> nginx;
    pid_t smbd = -1;
    int smb_port = 0;
    std::string error;

    Servers() {
        if (!fs::exists(root / "done")) {
            error = "the corpus could not be made";
            return;
        }
        // nginx serves <folder>/dav; the corpus is copied in under it.
        fs::create_directories(dir.path() / "www" / "dav");
        fs::copy(root / "corpus", dir.path() / "www" / "dav" / "corpus", fs::copy_options::recursive);
        nginx = std::make_unique<bench::NginxServer>(dir.path() / "www", dir.path() / "nginx",
                                                     test::webdav_nginx_options());
        const auto work = dir.path() / "smbd";
        const auto conf = work / "smb.conf";
        smb_port = test::free_loopback_port().value_or(0);
        // Here the share is the corpus root itself, so "corpus" is the path below both the SMB
        // share and the /dav/ address, and the two locations differ only in their id.
        test::write_smbd_conf(conf, work, smb_port, {{"music", root, false}});
        if (!test::add_smb_user(conf, test::smb_test_user(), kSmbPassword)) {
            error = "smbpasswd failed";
            return;
        }
        smbd = bench::spawn_program(test::smbd_argv(conf), work / "smbd.out");
        // Waits until smbd accepts connections, since the spawn returns earlier. On a timeout the
        // pid is already stored, so the destructor still stops the process.
        const auto deadline = Clock::now() + std::chrono::seconds(15);
        while (!test::accepts_on_loopback(smb_port)) {
            if (Clock::now() >= deadline) {
                error = "smbd did not listen";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~Servers() {
        if (smbd > 0) bench::stop_program(smbd, std::chrono::seconds(5));
    }
};

Servers& servers() {
    static Servers s;
    return s;
}

// Gives null when the backend cannot be opened; NetworkProfile then leaves that source out of the
// registry and carries on.
std::shared_ptr<netlib::LiveNetworkSource> live_source(const netlib::NetworkSource& record) {
    auto backend = netlib::open_backend(record);
    if (!backend) return nullptr;
    return std::make_shared<netlib::LiveNetworkSource>(record.uuid, record.name, std::move(*backend));
}

// A fresh profile whose registry holds the two sources, as a reload would.
struct NetworkProfile {
    bench::ProfileDatabase db;
    bench::TempFolder artwork;
    thumbnails::ThumbnailWorkers thumbnails;

    explicit NetworkProfile(const Servers& s) {
        // The registry is moved to profile 1 before the sources are installed, and the loaded set
        // carries the same profile id.
        netlib::sources::reset_for_profile(1);
        netlib::LoadedSources loaded;
        loaded.profile_id = 1;
        loaded.database_path = db.pool().database_path();
        loaded.cache_dir = artwork.path() / "network-audio";
        netlib::NetworkSource smb{kSmbId, "smb", "NAS", "127.0.0.1:" + std::to_string(s.smb_port), "music",
                                  test::smb_test_user(), std::string(kSmbPassword)};
        netlib::NetworkSource dav{kDavId, "webdav", "DAV", s.nginx->base() + "/dav/", "", std::nullopt, std::nullopt};
        // Has to be set before the loop below, whose braced list copies both records.
        dav.allow_plain_http = true;
        for (const auto& record : {smb, dav})
            if (auto source = live_source(record)) loaded.sources.emplace(record.uuid, std::move(source));
        netlib::sources::install(std::move(loaded));
    }
    // Runs before the members are destroyed, so the registry lets go of the sources before the
    // database and the cache folder they were set up with disappear.
    ~NetworkProfile() { netlib::sources::reset_for_profile(std::nullopt); }

    // Milliseconds of one first scan of `location`, or a negative value on a fault.
    double scan_ms(const std::string& location, std::string& fault) {
        // The folder is registered before the clock starts, so only the scan is timed. The elapsed
        // time is returned in every case; a failure shows only in `fault`, which the caller has to
        // check.
        const std::int64_t folder = db.library_folder(location, location);
        const auto began = Clock::now();
        const auto summary = scan::folder::scan_one_folder(db.pool(), artwork.path() / "artwork", folder, nullptr, false);
        const double ms = ms_since(began);
        // Success leaves `fault` untouched, so one string can serve several scans, and a later
        // failure replaces an earlier one. A scan that adds 1,998 files with 2 errors is a failure
        // too, since its time would not cover the full corpus. The expected count is not passed to
        // the corpus script, so the two must be kept equal by hand.
        if (!summary) fault = location + ": " + summary.error().to_string();
        else if (summary->added != kCorpusFiles)
            fault = location + ": added " + std::to_string(summary->added) + " (errors " +
                    std::to_string(summary->errors) + ")";
        return ms;
    }
};

void BM_ShareScansBesideLocal(benchmark::State& state) {
    Servers& s = servers();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    double local_ms = 0, smb_ms = 0, dav_ms = 0;
    for (auto _ : state) {
        // A new profile for each round keeps every scan a first scan; with a reused database the
        // files would already be known and the count of added files would fall short.
        NetworkProfile profile(s);
        std::string fault;
        local_ms += profile.scan_ms((s.root / "corpus").string(), fault);
        smb_ms += profile.scan_ms(std::string("lsnet://") + kSmbId + "/corpus", fault);
        dav_ms += profile.scan_ms(std::string("lsnet://") + kDavId + "/corpus", fault);
        if (!fault.empty()) {
            state.SkipWithError(fault.c_str());
            return;
        }
        state.SetIterationTime((smb_ms + dav_ms) / 1000.0);
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["local_ms"] = local_ms / rounds;
    state.counters["smb_ms"] = smb_ms / rounds;
    state.counters["webdav_ms"] = dav_ms / rounds;
    state.counters["smb_ratio"] = smb_ms / local_ms;
    state.counters["webdav_ratio"] = dav_ms / local_ms;
    // Both ratios must hold: with 2,000 ms local, 5,000 ms over SMB (2.5) passes, but 7,000 ms
    // over WebDAV (3.5) makes the label "MISS".
    state.SetLabel(smb_ms / local_ms <= kScanTarget && dav_ms / local_ms <= kScanTarget ? "ok" : "MISS");
}
BENCHMARK(BM_ShareScansBesideLocal)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_ShareWalkBesideSmbclient(benchmark::State& state) {
    Servers& s = servers();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    // Kept outside the loop because the walk is checked by the files it lists, not by rows added.
    // It must outlive the loop, as its destructor resets the registry.
    NetworkProfile profile(s);
    const std::string location = std::string("lsnet://") + kSmbId + "/corpus";
    double walk_ms = 0, tool_ms = 0;
    for (auto _ : state) {
        auto began = Clock::now();
        const auto answer = netlib_scan::walk_share_folder(location, profile.db.pool().database_path(), nullptr);
        walk_ms += ms_since(began);
        // Null when the walk ended in another outcome than a listing. The pointer refers into
        // `answer`, so it is valid only within this round.
        const auto* listed = std::get_if<scan::WalkOutcome::Listed>(&answer.outcome.result);
        if (listed == nullptr || listed->audio_files.size() != kCorpusFiles) {
            state.SkipWithError("the walk did not list the corpus");
            return;
        }
        began = Clock::now();
        // Starts in the same folder through -D and lists it recursively. The time includes
        // starting the process, whereas our backend was opened along with the profile.
        const int status = bench::run_program(
            {"smbclient", "//127.0.0.1/music", "-p", std::to_string(s.smb_port), "-U",
             test::smb_test_user() + "%" + kSmbPassword, "-D", "corpus", "-c", "recurse ON; ls"},
            s.dir.path() / "smbclient.out");
        tool_ms += ms_since(began);
        if (status != 0) {
            state.SkipWithError("smbclient failed");
            return;
        }
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["walk_ms"] = walk_ms / rounds;
    state.counters["smbclient_ms"] = tool_ms / rounds;
    state.counters["ratio"] = walk_ms / tool_ms;
    state.SetLabel(walk_ms / tool_ms <= kWalkTarget ? "ok" : "MISS");
}
BENCHMARK(BM_ShareWalkBesideSmbclient)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
