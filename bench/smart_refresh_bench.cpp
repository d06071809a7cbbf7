// Refreshing 50 custom smart playlists that nothing changed, over a generated
// profile of 100,000 tracks, beside the sqlite3 program running the 50 selection
// statements of those playlists on the same database file in the same run.
// The pass should stay within 1.5 times the program's time: it evaluates each
// playlist once, reads its stored members and writes nothing.
#include <benchmark/benchmark.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>


#include "app/playlists/smart/materialise.hpp"
#include "app/playlists/smart/refresh_pass.hpp"
#include "core/base/clock.hpp"
#include "core/smart_playlists/custom/compile.hpp"
#include "core/smart_playlists/custom/evaluate.hpp"
#include "core/smart_playlists/rules_json.hpp"
#include "core/wire/codec.hpp"
#include "support/child_process.hpp"
#include "support/profile_database.hpp"

namespace larkspin {
namespace {

constexpr int kRefreshTracks = 100'000;
// A multiple of five, so playlist_rules gives ten playlists of each shape.
constexpr int kRefreshPlaylists = 50;

// Throws instead of marking the benchmark as skipped, and nothing in this code catches it, so a
// failed step gives no timing. Being noreturn, it lets callers use the value of an expected
// straight after the check.
[[noreturn]] void refresh_fail(const std::string& what) { throw std::runtime_error("smart_refresh_bench: " + what); }

// The rules of playlist `i`: five shapes with different values.
std::string playlist_rules(int i) {
    const std::string n = std::to_string(i);
    switch (i % 5) {
    case 0:
        // A window that slides with `i`: playlist 0 has 1960 and 1962, playlist 45 has 2005 and
        // 2007. The generated years run from 1960 to 2025, so no window falls outside them.
        return R"({"tree":{"type":"all","children":[{"type":"leaf","predicate":{"kind":"year_min","value":)" +
               std::to_string(1960 + i) + R"(}},{"type":"leaf","predicate":{"kind":"year_max","value":)" +
               std::to_string(1962 + i) + R"(}}]},"sort":"title_asc","limit":200})";
    // The space after the number belongs to the value: "title 1 " does not also match titles
    // numbered 10 or 100. No sort or limit is given, so the parsed rules supply their defaults.
    case 1: return R"({"tree":{"type":"leaf","predicate":{"kind":"title_contains","value":"title )" + n + R"( "}}})";
    case 2:
        // Nothing here depends on `i`, so the ten playlists of this shape carry equal rules.
        return R"({"tree":{"type":"all","children":[{"type":"leaf","predicate":{"kind":"liked"}},)"
               R"({"type":"leaf","predicate":{"kind":"format","value":"flac"}}]},"sort":"year_desc"})";
    case 3:
        // Tracks whose id divides by 21 get two plays in the generated data and the other
        // multiples of 7 get one, so about 4,700 tracks have the two plays and the limit, 103 to
        // 148, cuts the list.
        return R"({"tree":{"type":"leaf","predicate":{"kind":"play_count_min","value":2}},"sort":"added_asc","limit":)" +
               std::to_string(100 + i) + "}";
    default:
        // The duration bound runs from 121,400 ms for playlist 4 to 125,900 ms for playlist 49,
        // near the low end of the generated 120,000 to 479,999 ms.
        return R"({"tree":{"type":"any","children":[{"type":"leaf","predicate":{"kind":"hi_res"}},)"
               R"({"type":"leaf","predicate":{"kind":"duration_max_ms","value":)" +
               std::to_string(121'000 + i * 100) + R"(}}]},"sort":"added_desc","limit":500})";
    }
}

// The ORDER BY the evaluation uses for each sort, for the program's statements.
// The selection statement of `rules` with its parameters written in as literals.
std::string literal_statement(const smart_playlists::CustomRules& rules) {
    std::vector<smart_playlists::custom::SqlParam> params;
    // compile_where fills `params` while it builds the text, in the order of the question marks;
    // the loop below relies on that order. The current time is taken once, here, so the written
    // statement stays fixed for the whole run.
    const std::string sql = "SELECT t.id FROM track t WHERE t.is_available = 1 AND " +
                            smart_playlists::custom::compile_where(rules.tree, params, clock::now_ms()) +
                            " ORDER BY " + std::string(smart_playlists::custom::order_by_clause(rules.sort)) + " LIMIT " +
                            std::to_string(rules.effective_limit()) + ";";
    std::string out;
    std::size_t next = 0;
    for (const char c : sql) {
        // Each question mark in the SQL is taken for a placeholder, so the compiled text must hold
        // none inside a quoted literal and no numbered ones. With 1960 as the next parameter, `x
        // >= ?` becomes `x >= 1960`. Values go to `out` and are not scanned again, so a question
        // mark inside a value stays as it is.
        if (c != '?') {
            out += c;
            continue;
        }
        out += std::visit(
            [](const auto& v) -> std::string {
                if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>) {
                    std::string quoted = "'";
                    // SQL escapes a quote by doubling it: O'Brien is written as 'O''Brien'.
                    for (const char q : v) quoted += q == '\'' ? std::string("''") : std::string(1, q);
                    return quoted + "'";
                } else {
                    // The JSON text of a number is also a valid SQL literal.
                    return wire::to_json(v);
                }
            },
            params.at(next++));
    }
    return out;
}

// The profile both benchmarks share. The constructor builds it in order: folder, tracks with likes
// and plays, then each playlist with its members, and last the script for the sqlite3 program.
struct RefreshLibrary {
    bench::ProfileDatabase db;
    std::filesystem::path statements;

    RefreshLibrary() {
        // Must come before the tracks, which name library 1 and folder 1 as literals.
        db.library_folder("Music", "/music");
        auto made = db.pool().with_connection([](db::SqliteConnection& conn) {
            // One transaction holds all the inserts. Values come from arithmetic on the row
            // number, not from a random source, so each run gets the same data: three tracks in
            // five are FLAC, one in ten has a 96 kHz rate and one in a hundred is unavailable.
            return conn.exec(
                "BEGIN;"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                std::to_string(kRefreshTracks) +
                ") INSERT INTO track (library_id, folder_id, file_path, file_hash, file_size, file_modified, title,"
                " duration_ms, added_at, year, codec, sample_rate, bit_depth, is_available)"
                " SELECT 1, 1, '/music/' || i || '.flac', printf('%016x', i), 1000, 1,"
                " 'Title ' || (i % 997) || ' word ' || (i % 13), 120000 + (i * 37) % 360000,"
                " 1600000000000 + i * 60000, 1960 + i % 66, CASE WHEN i % 5 < 3 THEN 'FLAC' ELSE 'MP3' END,"
                " CASE WHEN i % 10 = 9 THEN 96000 ELSE 44100 END, CASE WHEN i % 5 < 3 THEN 16 END,"
                " CASE WHEN i % 100 = 0 THEN 0 ELSE 1 END FROM n;"
                "INSERT INTO liked_track (track_id, liked_at) SELECT id, 1 FROM track WHERE id % 50 = 0;"
                "INSERT INTO play_event (track_id, played_at, listened_ms) SELECT id, 1000, 1 FROM track WHERE id % 7 = 0;"
                "INSERT INTO play_event (track_id, played_at, listened_ms) SELECT id, 2000, 1 FROM track WHERE id % 21 = 0;"
                "COMMIT;");
        });
        if (!made) refresh_fail("generate: " + made.error().message);

        std::string all_statements;
        for (int i = 0; i < kRefreshPlaylists; ++i) {
            auto rules = smart_playlists::read_custom_rules(playlist_rules(i));
            if (!rules) refresh_fail("rules " + std::to_string(i) + ": " + rules.error());
            // The row stores the parsed rules written back as JSON, not the hand-written text, so
            // the playlist and the literal statement come from the same parsed value.
            const std::string text = smart_playlists::to_json(smart_playlists::SmartPlaylistRules{smart_playlists::Custom{*rules}});
            // The insert and the row id share one with_connection call because SQLite keeps the
            // last inserted id per connection.
            auto inserted = db.pool().with_connection(
                [&](db::SqliteConnection& conn) -> tl::expected<std::int64_t, DatabaseError> {
                    if (auto done = conn.execute("INSERT INTO playlist (name, is_smart, smart_rules, position,"
                                                 " created_at, updated_at) VALUES (?, 1, ?, 0, 1, 1)",
                                                 "Mix " + std::to_string(i), text);
                        !done)
                        return tl::unexpected(done.error());
                    return conn.last_insert_rowid();
                });
            if (!inserted) refresh_fail("playlist: " + inserted.error().message);
            const std::int64_t id = *inserted;
            // Stores the members now, so that the timed pass finds nothing to change; without it
            // the check on `changed` would fail the benchmark.
            auto filled = smart_playlists::custom::materialise(db.pool(), id, *rules);
            if (!filled) refresh_fail("fill: " + filled.error().message);
            all_statements += literal_statement(*rules) + "\n";
        }
        statements = db.dir() / "statements.sql";
        // The temporary stream closes at the end of this statement, so the script is flushed
        // before sqlite3 reads it.
        std::ofstream(statements) << all_statements;
    }
};

// Built on the first call and kept until exit. The benchmarks call it before their loops, so
// generation is not timed.
RefreshLibrary& refresh_library() {
    static RefreshLibrary library;
    return library;
}

void BM_RefreshUnchangedPlaylists(benchmark::State& state) {
    auto& library = refresh_library();
    for (auto _ : state) {
        std::vector<std::int64_t> changed;
        auto done = smart_playlists::custom::refresh_all(library.db.pool(), changed);
        if (!done) refresh_fail("refresh: " + done.error().message);
        // Guards the meaning of the figure: a pass that rewrites a playlist does more work than
        // the one measured here.
        if (!changed.empty()) refresh_fail("an unchanged playlist was rewritten");
    }
}
BENCHMARK(BM_RefreshUnchangedPlaylists)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sqlite3ProgramSameStatements(benchmark::State& state) {
    auto& library = refresh_library();
    const auto file = library.db.dir() / "data.db";
    const auto output = library.db.dir() / "sqlite3.out";
    for (auto _ : state) {
        // With -bail the program stops at the first SQL error and returns non-zero, so a half-run
        // script cannot pass as a fast one. The time includes starting the process and writing the
        // rows to the output file.
        if (bench::run_program({"sqlite3", "-bail", file.string(), ".read " + library.statements.string()}, output) != 0)
            refresh_fail("sqlite3 failed");
    }
}
// Wall time is used because the work happens in a child process, whose CPU time is not part of
// this process's own.
BENCHMARK(BM_Sqlite3ProgramSameStatements)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace larkspin
