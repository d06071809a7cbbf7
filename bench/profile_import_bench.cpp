// The profile import of a large archive: a 200 MiB "data.db" and 2,000 artwork
// files, imported as the command does it (manifest, new row, unpacking with its
// checks, the imported-database checks with the schema reconciliation and the
// scrub), against `unzip -q` of the same archive followed by `sqlite3 'PRAGMA
// quick_check'` of its database, in the same run. The target is at most 1.5 times
// their time; both are reported with their throughput.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "app/profiles/archive/export.hpp"
#include "app/profiles/archive/import.hpp"
#include "app/state/app_state.hpp"
#include "app/state/ensure_active_profile.hpp"
#include "core/db/pool.hpp"
#include "core/db/setting_upsert.hpp"
#include "support/child_process.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using namespace larkspin;
using Clock = std::chrono::steady_clock;

// Used just as the yardstick for the size check at the end of the fixture. The row count in the
// fill statement sets the real size, so change the two together.
constexpr std::uint64_t kDatabaseBytes = 200ULL << 20;
constexpr int kArtworkFiles = 2000;
constexpr std::size_t kArtworkFileBytes = 24 * 1024;
constexpr double kTargetRatio = 1.5;

// An exported archive of a profile whose database holds rows half random, half
// repetitive text, and whose artwork folder holds incompressible files.
struct ImportFixture {
    // Members are destroyed in reverse order, so the state is released before the folder its
    // database lives in.
    bench::TempFolder dir;
    std::shared_ptr<AppState> state;
    fs::path archive;
    std::uint64_t archive_bytes = 0;
    // Empty means the fixture is ready. The constructor records a failure here and returns early,
    // leaving later members unset, so test this before using them.
    std::string error;

    ImportFixture() {
        auto built = AppState::build(AppPaths::create(dir.path() / "data"));
        if (!built) {
            error = built.error().to_string();
            return;
        }
        state = *built;
        if (auto ensured = state::ensure_active_profile(*state); !ensured) {
            error = ensured.error().to_string();
            return;
        }
        const std::int64_t profile_id = *state->active_profile_id();
        (void)db::upsert_app_setting(state->app_pool(), "backup.include_metadata_artwork", "false",
                                     db::SettingType::Bool, 1);
        auto pool = state->profile_pool();
        // Each row holds 384 random bytes as 768 hex digits plus 768 copies of one character,
        // 1,536 in all. The 102,000 rows carry about 149 MiB; at SQLite's default page size of
        // 4,096 bytes only two fit in a page, so the table takes about 51,000 pages, or 199 MiB.
        auto filled = (*pool)->with_connection([](db::SqliteConnection& c) {
            return c.exec("CREATE TABLE bench_fill (id INTEGER PRIMARY KEY, payload TEXT);"
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 102000) "
                          "INSERT INTO bench_fill (payload) SELECT hex(randomblob(384)) || "
                          "printf('%.768c', 'a' + (i % 26)) FROM n");
        });
        if (!filled) {
            error = filled.error().message;
            return;
        }
        const fs::path artwork = state->paths().profile_artwork_dir(profile_id);
        // The fixed seed makes the artwork bytes the same in every run; the database's random
        // blobs are not seeded by it.
        std::mt19937_64 random(42);
        std::string bytes(kArtworkFileBytes, '\0');
        for (int i = 0; i < kArtworkFiles; ++i) {
            for (auto& b : bytes) b = static_cast<char>(random());
            // File 300 lands in folder 44, so each of the 256 folders gets seven or eight files.
            const fs::path sub = artwork / std::to_string(i % 256);
            fs::create_directories(sub);
            std::ofstream(sub / (std::to_string(i) + ".jpg"), std::ios::binary) << bytes;
        }
        archive = dir.path() / "big.larkspin";
        if (auto exported = profiles::archive::export_profile(*state, profile_id, archive); !exported) {
            error = exported.error().to_string();
            return;
        }
        archive_bytes = fs::file_size(archive);
        // The floor is nine tenths of 200 MiB, 188,743,680 bytes.
        if (fs::file_size(state->paths().profile_db_path(profile_id)) < kDatabaseBytes * 9 / 10)
            error = "the database came out smaller than 200 MiB";
    }
};

ImportFixture& fixture() {
    // Built on the first call, which the benchmark makes before its loop, so the setup is never
    // timed.
    static ImportFixture made;
    return made;
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_ImportAgainstUnzipAndQuickCheck(benchmark::State& state) {
    ImportFixture& f = fixture();
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    const fs::path unpacked = f.dir.path() / "unzipped";
    double ours_ms = 0;
    double theirs_ms = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        // Each round imports the same archive into the same state, and nothing here deletes the
        // result, so later rounds run beside the earlier imports.
        auto done = profiles::archive::import_profile(*f.state, f.archive, std::nullopt);
        ours_ms += ms_since(start);
        if (!done) {
            state.SkipWithError(done.error().to_string().c_str());
            return;
        }
        // Cleared before the clock restarts, so the deletion counts in neither counter, and unzip
        // finds no old files to ask about.
        fs::remove_all(unpacked);
        fs::create_directories(unpacked);
        start = Clock::now();
        // The shell receives the two paths as $0 and $1, so they need no quoting of their own. The
        // check runs only if unzip succeeds.
        const int tool = bench::run_program(
            {"sh", "-c", "unzip -q \"$0\" -d \"$1\" && sqlite3 \"$1/data.db\" 'PRAGMA quick_check' >/dev/null",
             f.archive.string(), unpacked.string()},
            f.dir.path() / "unzip.log");
        theirs_ms += ms_since(start);
        if (tool != 0) {
            state.SkipWithError("unzip or sqlite3 failed");
            return;
        }
    }
    const double rounds = static_cast<double>(state.iterations());
    const double mib = static_cast<double>(f.archive_bytes) / (1024.0 * 1024.0);
    state.counters["ours_ms"] = ours_ms / rounds;
    state.counters["unzip_check_ms"] = theirs_ms / rounds;
    // MiB of compressed archive per second: 240 MiB at a mean of 2,000 ms gives 120.
    state.counters["ours_MBps"] = mib / (ours_ms / rounds / 1000.0);
    state.counters["unzip_check_MBps"] = mib / (theirs_ms / rounds / 1000.0);
    state.counters["archive_MiB"] = mib;
    // The totals suffice, as the round count cancels out: 6,000 ms against 5,000 ms is 1.2, which
    // is "ok"; exactly 1.5 still passes.
    const double ratio = ours_ms / theirs_ms;
    state.counters["ratio"] = ratio;
    state.SetLabel(ratio <= kTargetRatio ? "ok" : "MISS");
}
BENCHMARK(BM_ImportAgainstUnzipAndQuickCheck)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
