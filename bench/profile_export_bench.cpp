// The profile export of a large profile: a 200 MiB "data.db" and 5,000 artwork
// files, exported as the command does it (checkpoint, the database copy and its
// scrub, Deflate level 6 into an atomic partial, flush, rename) against
// `zip -6 -r -q` of the same files, in the same run. The target is at most 1.5
// times zip's time; both are reported with their throughput.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/profiles/archive/export.hpp"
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

constexpr std::uint64_t kDatabaseBytes = 200ULL << 20;
constexpr int kArtworkFiles = 5000;
constexpr std::size_t kArtworkFileBytes = 24 * 1024;
constexpr double kTargetRatio = 1.5;

// A profile whose database holds rows half random (like hashes and blobs) and
// half repetitive text (like titles and paths), and whose artwork folder holds
// incompressible picture-like files in 256 sub-folders, as the cache lays them out.
struct ExportFixture {
    bench::TempFolder dir;
    std::shared_ptr<AppState> state;
    std::int64_t profile_id = 0;
    std::uint64_t input_bytes = 0;
    std::string error;

    ExportFixture() {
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
        profile_id = *state->active_profile_id();
        (void)db::upsert_app_setting(state->app_pool(), "backup.include_metadata_artwork", "false",
                                     db::SettingType::Bool, 1);
        auto pool = state->profile_pool();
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
        std::mt19937_64 random(42);
        std::string bytes(kArtworkFileBytes, '\0');
        for (int i = 0; i < kArtworkFiles; ++i) {
            for (auto& b : bytes) b = static_cast<char>(random());
            const fs::path sub = artwork / fmt_hex(i % 256);
            fs::create_directories(sub);
            std::ofstream(sub / (std::to_string(i) + ".jpg"), std::ios::binary) << bytes;
        }
        // The file as the export finds it: every committed change in it.
        (void)(*pool)->with_connection([](db::SqliteConnection& c) { return c.exec("PRAGMA wal_checkpoint(TRUNCATE)"); });
        input_bytes = fs::file_size(state->paths().profile_db_path(profile_id)) +
                      static_cast<std::uint64_t>(kArtworkFiles) * kArtworkFileBytes;
        if (fs::file_size(state->paths().profile_db_path(profile_id)) < kDatabaseBytes * 9 / 10)
            error = "the database came out smaller than 200 MiB";
    }

    static std::string fmt_hex(int v) {
        static const char* digits = "0123456789abcdef";
        return {digits[v / 16], digits[v % 16]};
    }
};

ExportFixture& fixture() {
    static ExportFixture made;
    return made;
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_ExportAgainstZip(benchmark::State& state) {
    ExportFixture& f = fixture();
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    const fs::path ours = f.dir.path() / "export.larkspin";
    const fs::path theirs = f.dir.path() / "zip.zip";
    const fs::path profile_dir = f.state->paths().profile_dir(f.profile_id);
    double ours_ms = 0;
    double zip_ms = 0;
    for (auto _ : state) {
        fs::remove(ours);
        fs::remove(theirs);
        auto start = Clock::now();
        auto done = profiles::archive::export_profile(*f.state, f.profile_id, ours);
        ours_ms += ms_since(start);
        if (!done) {
            state.SkipWithError(done.error().to_string().c_str());
            return;
        }
        start = Clock::now();
        const int zip = bench::run_program({"sh", "-c", "cd \"$0\" && zip -6 -r -q \"$1\" data.db artwork && sync \"$1\"",
                                            profile_dir.string(), theirs.string()},
                                           f.dir.path() / "zip.log");
        zip_ms += ms_since(start);
        if (zip != 0) {
            state.SkipWithError("zip failed");
            return;
        }
    }
    const double rounds = static_cast<double>(state.iterations());
    const double mib = static_cast<double>(f.input_bytes) / (1024.0 * 1024.0);
    state.counters["ours_ms"] = ours_ms / rounds;
    state.counters["zip_ms"] = zip_ms / rounds;
    state.counters["ours_MBps"] = mib / (ours_ms / rounds / 1000.0);
    state.counters["zip_MBps"] = mib / (zip_ms / rounds / 1000.0);
    state.counters["input_MiB"] = mib;
    const double ratio = ours_ms / zip_ms;
    state.counters["ratio"] = ratio;
    state.SetLabel(ratio <= kTargetRatio ? "ok" : "MISS");
}
BENCHMARK(BM_ExportAgainstZip)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
