// One background enrichment pass over 2,000 generated albums (one small FLAC
// file each, its release id written by mutagen) against the loopback metadata
// peer with the MusicBrainz throttle spaced 0 apart, beside curl fetching the
// same 2,000 release addresses from the same peer in the same run. The pass
// must take at most twice curl's time, or the benchmark fails; the counters
// hold both times, their ratio and the pass's albums per second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "app/base/paths.hpp"
#include "app/enrichment/engine_clients.hpp"
#include "app/enrichment/pass_task.hpp"
#include "app/state/app_state.hpp"
#include "app/state/ensure_active_profile.hpp"
#include "core/db/pool.hpp"
#include "platform/framework/app_handle.hpp"
#include "support/child_process.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
namespace bench = larkspin::bench;
using Clock = std::chrono::steady_clock;

// LARKSPIN_BENCH_ALBUMS replaces the count for a quick look.
const int kAlbums = [] {
    // Read once at start-up, so the corpus, the database rows and the curl list agree on one
    // count. Text that atoi reads as zero or less falls back: "500" gives 500 albums, while "abc"
    // or "-3" gives 2000.
    const char* text = std::getenv("LARKSPIN_BENCH_ALBUMS");
    return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : 2000;
}();
constexpr double kMaxRatio = 2.0;

// Must build the same text as the `rid` line of the script in make_corpus, since the peer's plan
// is keyed by those ids and curl asks for these. The number fills the first and last groups in
// hex: 255 gives 000000ff-0000-4000-8000-0000000000ff. That is 36 characters, and the 37th byte
// holds the terminator.
std::string release_id(int n) {
    char id[37];
    std::snprintf(id, sizeof id, "%08x-0000-4000-8000-%012x", n, n);
    return id;
}

// The files, the release every lookup answers and the peer's plan.
void make_corpus(const fs::path& dir) {
    // ffmpeg encodes one 0.2-second tone, which is then copied for each album, so the per-album
    // cost is a file copy and a tag write. Each release address in the plan is answered with the
    // same fixture.
    const std::string script = R"PY(
import os, shutil, subprocess, json, sys
from mutagen.flac import FLAC
n = int(sys.argv[1])
subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=0.2',
                '-ac', '1', '-metadata', 'title=Only Song', '-metadata', 'artist=Bench Artist',
                'base.flac'], check=True)
os.makedirs('music', exist_ok=True)
plan = {}
for i in range(1, n + 1):
    rid = '%08x-0000-4000-8000-%012x' % (i, i)
    path = 'music/%04d.flac' % i
    shutil.copyfile('base.flac', path)
    f = FLAC(path)
    f['MUSICBRAINZ_ALBUMID'] = rid
    f.save()
    plan['/ws/2/release/' + rid] = [{'fixture': 'release.json'}]
release = {'id': '00000000-0000-4000-8000-000000000000', 'title': 'Album', 'date': '2001-01-01',
           'artist-credit': [{'name': 'Bench Artist', 'artist': {'id': 'aaaaaaaa-0000-4000-8000-000000000000',
                                                                 'name': 'Bench Artist'}}],
           'genres': [{'name': 'rock', 'count': 1}],
           'media': [{'position': 1, 'tracks': [{'id': 't', 'position': 1, 'title': 'Only Song', 'length': 200,
                                                  'recording': {'id': 'r'}}]}]}
os.makedirs('fixtures', exist_ok=True)
json.dump(release, open('fixtures/release.json', 'w'))
os.makedirs('peer', exist_ok=True)
json.dump(plan, open('peer/plan.json', 'w'))
)PY";
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before python opens it.
    std::ofstream(dir / "make.py") << script;
    const auto log = dir / "corpus.log";
    // The script uses relative names, so the cd puts music, fixtures and peer under `dir`, where
    // Peer and make_library look for them.
    const std::string command = "cd '" + dir.string() + "' && /usr/bin/python3 make.py " + std::to_string(kAlbums);
    if (bench::run_program({"/bin/sh", "-c", command}, log) != 0) {
        std::ifstream in(log);
        throw std::runtime_error("the corpus could not be made: " +
                                 std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
}

// The metadata peer on a free port; stopped with the object.
class Peer {
public:
    // The peer chooses its own port and prints its base address as its first output line, which
    // arrives through the pipe in `fd`.
    explicit Peer(const fs::path& dir) {
        int fd = -1;
        pid_ = bench::spawn_program({"/usr/bin/python3", std::string(LARKSPIN_BENCH_PEERS) + "/metadata_peer.py",
                                     (dir / "peer").string(), (dir / "fixtures").string()},
                                    {}, &fd);
        // Blocks until the newline, so the constructor returns with the address known. If the peer
        // exits first, read gives 0 and the loop ends with an empty or partial address for the
        // check below.
        char c = 0;
        while (::read(fd, &c, 1) == 1 && c != '\n') base_ += c;
        ::close(fd);
        if (!base_.starts_with("http://")) throw std::runtime_error("the metadata peer did not start");
    }
    ~Peer() { bench::stop_program(pid_, std::chrono::seconds(2)); }
    const std::string& base() const { return base_; }

private:
    pid_t pid_ = -1;
    std::string base_;
};

struct Library {
    std::shared_ptr<larkspin::AppState> state;
    std::int64_t profile_id = 0;
};

// Builds the application state on a fresh data folder, then writes the library rows straight into
// the profile database without a scan of the music files.
Library make_library(const fs::path& dir) {
    auto built = larkspin::AppState::build(larkspin::AppPaths::create(dir / "data"));
    if (!built) throw std::runtime_error(built.error().to_string());
    if (auto ensured = larkspin::state::ensure_active_profile(**built); !ensured)
        throw std::runtime_error(ensured.error().to_string());
    // The profile id is dereferenced without a check, which relies on ensure_active_profile having
    // succeeded just above.
    Library library{*built, *(*built)->active_profile_id()};
    auto pool = library.state->profile_pool();
    auto filled = (*pool)->with_connection([&](larkspin::db::SqliteConnection& conn) -> tl::expected<void, larkspin::DatabaseError> {
        // One transaction for the whole fill, so the thousands of inserts do not each pay for a
        // commit.
        if (auto begun = conn.exec("BEGIN"); !begun) return begun;
        // Library 1 and artist 1 go in first because the album and track rows below refer to them
        // by those ids.
        if (auto r = conn.exec("INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'L', 1, 1);"
                               "INSERT INTO artist (id, name, canonical_name, pinyin) VALUES (1, 'Bench Artist', 'bench artist', '');"
                               "INSERT INTO profile_setting (key, value, value_type, updated_at) VALUES"
                               " ('enrichment.enabled', '1', 'bool', 1)");
            !r)
            return r;
        for (int i = 1; i <= kAlbums; ++i) {
            const std::string title = "Album " + std::to_string(i);
            char path[64];
            // Same pattern as the script's file names: album 7 is music/0007.flac in both places.
            std::snprintf(path, sizeof path, "music/%04d.flac", i);
            if (auto r = conn.execute("INSERT INTO album (id, title, canonical_title, artist_id, pinyin) VALUES (?, ?, ?, 1, '')",
                                      i, title, title);
                !r)
                return r;
            // Track i, album i and file i belong together, so each album has exactly one track.
            // The title and the duration of 200 ms match the track in the release fixture.
            if (auto r = conn.execute(
                    "INSERT INTO track (id, library_id, file_path, file_hash, file_size, file_modified, title, album_id,"
                    " duration_ms, track_number, added_at, is_available, pinyin)"
                    " VALUES (?, 1, ?, 'h', 1, 1, 'Only Song', ?, 200, 1, 1, 1, '')",
                    i, (dir / path).string(), i);
                !r)
                return r;
        }
        return conn.exec("COMMIT");
    });
    if (!filled) throw std::runtime_error(filled.error().message);
    return library;
}

// Every decision and fill of the previous pass taken away again.
void reset(larkspin::AppState& state) {
    // Emptying musicbrainz_album also means that the count taken after the loop reflects the last
    // pass alone.
    auto pool = state.profile_pool();
    (void)(*pool)->with_connection([](larkspin::db::SqliteConnection& conn) {
        return conn.exec("DELETE FROM musicbrainz_track; DELETE FROM musicbrainz_filled_genre; DELETE FROM track_genre;"
                         " DELETE FROM track_credit; DELETE FROM musicbrainz_album; DELETE FROM musicbrainz_artist;"
                         " UPDATE track SET year = NULL; UPDATE album SET year = NULL, release_date = NULL");
    });
}

// The clock covers one curl process from start to exit, but not the writing of its config file.
double curl_seconds(const fs::path& dir, const std::string& base) {
    const auto config = dir / "curl.conf";
    {
        // The inner scope closes and flushes the file before curl reads it. Each url line is
        // paired with its own output line.
        std::ofstream out(config);
        for (int i = 1; i <= kAlbums; ++i)
            out << "url = \"" << base << "/ws/2/release/" << release_id(i) << "?fmt=json\"\noutput = /dev/null\n";
    }
    const auto began = Clock::now();
    if (bench::run_program({"curl", "-s", "-f", "--config", config.string()}, dir / "curl.log") != 0)
        throw std::runtime_error("curl failed");
    return std::chrono::duration<double>(Clock::now() - began).count();
}

void BM_EnrichmentPassBesideCurl(benchmark::State& state) {
    // The set-up helpers throw on failure; the handler at the end turns that into a benchmark
    // error with the message.
    try {
        // Locals are destroyed in reverse order, so the peer is stopped before the folder it
        // serves from is released.
        const bench::TempFolder dir;
        make_corpus(dir.path());
        const Peer peer(dir.path());
        const Library library = make_library(dir.path());
        larkspin::framework::AppHandle app;
        app.state = std::make_shared<larkspin::framework::ManagedState>();
        app.state->manage(library.state);
        auto endpoints = std::make_shared<larkspin::enrichment::engine::ServiceEndpoints>();
        // Both service roots point at the loopback peer.
        endpoints->musicbrainz_root = peer.base();
        endpoints->archive_root = peer.base();
        endpoints->throttle = std::make_shared<larkspin::musicbrainz::MusicbrainzThrottle>(std::chrono::nanoseconds(0));
        app.state->manage(endpoints);

        // Separate totals are kept because curl runs while the benchmark's own timer is paused,
        // and the ratio needs both times.
        double pass_total = 0;
        double curl_total = 0;
        for (auto _ : state) {
            state.PauseTiming();
            // Must come before each pass, or a second iteration would find the albums already
            // decided.
            reset(*library.state);
            curl_total += curl_seconds(dir.path(), peer.base());
            state.ResumeTiming();
            const auto began = Clock::now();
            larkspin::enrichment::engine::pass_task(app);
            pass_total += std::chrono::duration<double>(Clock::now() - began).count();
        }
        auto pool = library.state->profile_pool();
        // COUNT(*) yields one row even for an empty table, so column 0 can be read once the step
        // succeeds.
        const auto applied = (*pool)->with_connection([](larkspin::db::SqliteConnection& conn) -> tl::expected<std::int64_t, larkspin::DatabaseError> {
            auto stmt = conn.prepare("SELECT COUNT(*) FROM musicbrainz_album WHERE status = 'applied'");
            if (!stmt) return tl::unexpected(stmt.error());
            if (auto row = stmt->step(); !row) return tl::unexpected(row.error());
            return stmt->column_int64(0);
        });
        const double n = double(state.iterations());
        state.counters["pass_s"] = pass_total / n;
        state.counters["curl_s"] = curl_total / n;
        // The iteration count cancels out here. With 3 s for the pass and 2 s for curl the ratio
        // is 1.5, and 2,000 albums in 3 s give about 667 albums per second.
        state.counters["ratio"] = pass_total / curl_total;
        state.counters["albums_per_s"] = kAlbums * n / pass_total;
        // Completeness is tested before speed, since a pass that left albums out would look fast.
        // Exactly twice curl's time still passes: with curl at 2 s the limit is 4 s.
        if (!applied || *applied != kAlbums)
            state.SkipWithError("the pass did not apply every album");
        else if (pass_total > kMaxRatio * curl_total)
            state.SkipWithError("the pass took more than twice curl's time");
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

}  // namespace

// Wall-clock time is reported because waiting for the peer is part of the cost. With one iteration
// the means above are the single run's times.
BENCHMARK(BM_EnrichmentPassBesideCurl)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
