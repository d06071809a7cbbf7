// Moved-file detection at the sizes where it used to grow with files times rows.
// The first benchmark matches N new files of one size against N gone rows of that
// size (the argument `distinct`: 0 every file has the same content, as copies of
// one file have, so nothing moves; 1 each file has its own content, as
// fixed-length files have, so every file moves and each needs its full hash);
// its counters hold the moves found and the growth of the peak resident size
// during the matching. The second follows 100,000 moves in a real profile
// database: every row of a 100,000-track library moves to a new path in one
// run, as after the library folder's files were moved into a sub-folder.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/scan/moved.hpp"
#include "app/scan/moved_match.hpp"
#include "core/db/pool.hpp"
#include "core/scanner/extract/file_hash.hpp"
#include "support/process_memory.hpp"
#include "support/profile_database.hpp"
#include "support/temp_folder.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
namespace moved = scan::moved;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMovedFileBytes = 4096;
constexpr int kMovedRows = 100'000;

[[noreturn]] void moved_fail(const std::string& what) { throw std::runtime_error("moved_files_bench: " + what); }

// `kMovedFileBytes` bytes; files of different seeds differ.
std::string moved_content(std::uint32_t seed) {
    std::string bytes(kMovedFileBytes, '\0');
    std::uint32_t state = 2166136261u ^ seed;
    for (char& b : bytes) {
        state = state * 16777619u + 12345u;
        b = static_cast<char>(state >> 24);
    }
    return bytes;
}

void moved_write(const fs::path& file, const std::string& bytes) {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) moved_fail("cannot write " + file.string());
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (std::fclose(out) != 0 || !written) moved_fail("cannot write " + file.string());
}

// N new files of one size in a folder that exists, and N rows of that size whose
// files are gone from it, row k holding the content of file k.
struct SameSizeFiles {
    bench::TempFolder dir;
    std::vector<moved::NewFile> files;
    std::vector<moved::MoveCandidate> rows;

    SameSizeFiles(int count, bool distinct) {
        const fs::path music = dir.path() / "music";
        fs::create_directories(music / "new");
        const std::string same = moved_content(0);
        for (int k = 0; k < count; ++k) {
            const fs::path file = music / "new" / ("n" + std::to_string(k) + ".flac");
            moved_write(file, distinct ? moved_content(static_cast<std::uint32_t>(k) + 1) : same);
            auto hash = scanner::extract::quick_file_hash(file);
            if (!hash) moved_fail("cannot hash " + file.string());
            files.push_back({file, static_cast<std::int64_t>(kMovedFileBytes)});
            rows.push_back(moved::MoveCandidate{k + 1, (music / ("gone" + std::to_string(k) + ".flac")).string(),
                                                static_cast<std::int64_t>(kMovedFileBytes), *hash, 111, 222,
                                                std::nullopt, music.string(), false});
        }
    }
};

void BM_MatchSameSizeFiles(benchmark::State& state) {
    try {
        const int count = static_cast<int>(state.range(0));
        const bool distinct = state.range(1) != 0;
        const SameSizeFiles setup(count, distinct);
        std::size_t moves = 0;
        double peak_growth = 0;
        for (auto _ : state) {
            bench::reset_peak_rss();
            const double before = bench::status_mib("self", "VmRSS:");
            const auto began = Clock::now();
            const auto found = moved::match_moved_files(setup.files, setup.rows, {});
            state.SetIterationTime(std::chrono::duration<double>(Clock::now() - began).count());
            peak_growth = std::max(peak_growth, bench::status_mib("self", "VmHWM:") - before);
            if (!found) moved_fail("the matching stopped");
            moves = found->size();
        }
        if (moves != (distinct ? static_cast<std::size_t>(count) : 0u))
            moved_fail("found " + std::to_string(moves) + " moves");
        state.counters["moves"] = static_cast<double>(moves);
        state.counters["peak_growth_mib"] = peak_growth;
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

BENCHMARK(BM_MatchSameSizeFiles)
    ->ArgNames({"files", "distinct"})
    ->Args({5'000, 0})
    ->Args({20'000, 0})
    ->Args({5'000, 1})
    ->Args({20'000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);

// A library of 100,000 tracks in 1,000 albums of one folder, each with a main
// artist and a genre, as a first scan leaves them.
struct MovedLibrary {
    bench::ProfileDatabase db;
    std::int64_t folder = db.library_folder("Music", "/music");

    MovedLibrary() {
        const std::string rows = std::to_string(kMovedRows);
        auto made = db.pool().with_connection([&](db::SqliteConnection& conn) {
            return conn.exec(
                "BEGIN;"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)"
                " INSERT INTO artist (id, name, canonical_name) SELECT i, 'Artist ' || i, 'artist ' || i FROM n;"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)"
                " INSERT INTO album (id, title, canonical_title, artist_id) SELECT i, 'Album ' || i, 'album ' || i, i"
                " FROM n;"
                "INSERT INTO genre (id, name, canonical_name) VALUES (1, 'Rock', 'rock');"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + rows + ")"
                " INSERT INTO track (id, library_id, folder_id, file_path, file_hash, file_size, file_modified, title,"
                " album_id, primary_artist, year, duration_ms, added_at, is_available)"
                " SELECT i, 1, 1, '/music/a/' || i || '.flac', printf('%064x', i), 1000 + i, 1, 'Title ' || i,"
                " 1 + i % 1000, 1 + i % 1000, 1990 + i % 30, 200000, 1, 1 FROM n;"
                "INSERT INTO track_artist (track_id, artist_id, role, position) SELECT id, primary_artist, 'main', 0"
                " FROM track;"
                "INSERT INTO track_genre (track_id, genre_id) SELECT id, 1 FROM track;"
                "COMMIT;");
        });
        if (!made) moved_fail("generate: " + made.error().message);
    }

    // Every row's move from the sub-folder `from` to the sub-folder `to`.
    std::vector<moved::MovedFile> moves(const std::string& from, const std::string& to) const {
        std::vector<moved::MovedFile> out;
        out.reserve(kMovedRows);
        for (int i = 1; i <= kMovedRows; ++i) {
            const std::string name = std::to_string(i) + ".flac";
            out.push_back({i, 1 + i % 1000, "/music/" + from + "/" + name, "/music/" + to + "/" + name, "", 1, 1});
        }
        return out;
    }
};

void BM_FollowMoves(benchmark::State& state) {
    try {
        MovedLibrary library;
        bool there = false;
        for (auto _ : state) {
            auto moves = there ? library.moves("b", "a") : library.moves("a", "b");
            const auto began = Clock::now();
            auto kept = moved::apply_moves(library.db.pool(), library.folder, std::move(moves), {});
            state.SetIterationTime(std::chrono::duration<double>(Clock::now() - began).count());
            if (!kept) moved_fail("apply: " + kept.error().to_string());
            if (kept->size() != static_cast<std::size_t>(kMovedRows))
                moved_fail("kept " + std::to_string(kept->size()) + " moves");
            there = !there;
        }
        state.counters["moves"] = kMovedRows;
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

BENCHMARK(BM_FollowMoves)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
}  // namespace larkspin
