// The station catalogue's download and store of a 100,000-station listing from
// nginx on 127.0.0.1, against the sqlite3 tool loading the same rows into the
// same schema (with the full-text table) from a prepared SQL file, in the same
// run and with the same batches of 200. Then the full-text search against
// sqlite3 running the same MATCH text on the same database.
// Targets: the download within 1.5 times sqlite3's load; peak resident growth
// over one download below the listing's size; the search within 1.2 times
// sqlite3's query.
//
// Counters: "ours_ms"/"sqlite3_ms" (per download, per search) and "ratio" per benchmark, "peak_growth_mib"
// and "dump_mib" for the download; a run over a target is labelled "MISS".
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/radio/catalogue_download.hpp"
#include "app/radio/catalogue_search.hpp"
#include "app/state/app_state.hpp"
#include "core/db/pool.hpp"
#include "support/child_process.hpp"
#include "support/nginx_server.hpp"
#include "support/process_memory.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using namespace larkspin;
using Clock = std::chrono::steady_clock;

// Writes one made-up station listing in two forms, JSON for a local nginx to serve and an SQL
// script for the sqlite3 tool, and times both sides in turn within each round. The Fixture holding
// the files and the server is built on first use and shared, while each benchmark function makes a
// Catalogue with application state in its own temporary folder. Times are summed over the rounds
// and then divided. A failed step or a wrong result count ends the benchmark with SkipWithError.
constexpr int kStations = 100'000;
constexpr double kTargetLoadRatio = 1.5;
constexpr double kTargetSearchRatio = 1.2;
constexpr const char* kSearchText = "radio jazz";
// The full-text form of kSearchText: each word as a prefix, and both must match. The two constants
// have to change together, or the two sides would search for different things.
constexpr const char* kMatchText = "\"radio\"* \"jazz\"*";
// station() indexes this with i % 7 and kWords with i % 10, so the array lengths and those
// divisors must agree.
const char* const kCodes[] = {"DE", "US", "FR", "GB", "NL", "AT", "BR"};
const char* const kWords[] = {"Radio", "FM", "Jazz", "Rock", "Classic", "News", "Hits", "Lounge", "Talk", "Beat"};

// Makes an SQL string literal, doubling single quotes inside it: it's becomes 'it''s'.
std::string sql_text(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

struct Station {
    std::string uuid, name, url, homepage, favicon, tags, country, code;
    int bitrate = 0;
    int votes = 0;
};

// Depends on i alone, so the JSON and the SQL describe the same station. Station 12 is "Jazz FM
// 12" with tags "Classic,Hits,music", code AT, bitrate 64 and 45,028 votes.
Station station(int i) {
    Station s;
    // The large base keeps the last group at twelve digits for every i in the listing.
    s.uuid = "9617a958-0601-11e8-ae97-" + std::to_string(100000000000 + i);
    s.name = std::string(kWords[i % 10]) + " " + kWords[(i / 10) % 10] + " " + std::to_string(i);
    s.url = "http://stream" + std::to_string(i) + ".example.com:8000/live.mp3";
    s.homepage = "https://station" + std::to_string(i) + ".example.com/";
    s.favicon = i % 3 ? "https://station" + std::to_string(i) + ".example.com/icon.png" : "";
    // 7 and 3 share no factor with 10, so each tag runs through all ten words as i grows.
    s.tags = std::string(kWords[(i * 7) % 10]) + "," + kWords[(i * 3) % 10] + ",music";
    s.country = "Country " + std::to_string(i % 7);
    s.code = kCodes[i % 7];
    s.bitrate = 64 + (i % 4) * 64;
    // The product peaks at 791,892,081 for the last station, which fits an int. A much larger
    // kStations would overflow it.
    s.votes = (i * 7919) % 50000;
    return s;
}

struct Fixture {
    // Declared first, so it is destroyed last, after the server that serves files from it.
    bench::TempFolder dir;
    std::unique_ptr<bench::NginxServer> server;
    fs::path sql_file;
    std::uint64_t dump_bytes = 0;

    Fixture() {
        // The file has no extension because its path under www has to match the path of the
        // request.
        const fs::path listing = dir.path() / "www" / "json" / "stations" / "search";
        fs::create_directories(listing.parent_path());
        std::ofstream json(listing, std::ios::binary);
        sql_file = dir.path() / "load.sql";
        std::ofstream sql(sql_file, std::ios::binary);
        std::ifstream schema(fs::path(LARKSPIN_SOURCE_DIR) / "src/app/db/migrations/app/20260624140000_radio_catalogue.sql");
        sql << "PRAGMA journal_mode = WAL;\nPRAGMA synchronous = NORMAL;\n" << schema.rdbuf() << "\nBEGIN;\n";
        json << "[";
        for (int i = 0; i < kStations; ++i) {
            const Station s = station(i);
            if (i) json << ",";
            // Values go into the JSON without escaping, so station() must not produce quotes,
            // backslashes or control characters.
            json << "{\"changeuuid\":\"c" << i << "\",\"stationuuid\":\"" << s.uuid << "\",\"name\":\"" << s.name
                 << "\",\"url\":\"" << s.url << "\",\"url_resolved\":\"" << s.url << "\",\"homepage\":\""
                 << s.homepage << "\",\"favicon\":\"" << s.favicon << "\",\"tags\":\"" << s.tags
                 << "\",\"country\":\"" << s.country << "\",\"countrycode\":\"" << s.code
                 << "\",\"state\":\"\",\"language\":\"english\",\"votes\":" << s.votes
                 << ",\"codec\":\"MP3\",\"bitrate\":" << s.bitrate << ",\"lastcheckok\":1}";
            const int id = i + 1;
            // The station and its full-text row share one id, which is what the search joins on.
            // An empty favicon is stored as NULL here, though the JSON carries an empty string.
            sql << "INSERT INTO radio_station (id, stationuuid, name, stream_url, homepage, favicon, country,"
                   " country_code, tags, bitrate, votes) VALUES ("
                << id << "," << sql_text(s.uuid) << "," << sql_text(s.name) << "," << sql_text(s.url) << ","
                << sql_text(s.homepage) << "," << (s.favicon.empty() ? "NULL" : sql_text(s.favicon)) << ","
                << sql_text(s.country) << "," << sql_text(s.code) << "," << sql_text(s.tags) << "," << s.bitrate
                << "," << s.votes << ");\nINSERT INTO radio_station_fts (rowid, name, tags, country) VALUES (" << id
                << "," << sql_text(s.name) << "," << sql_text(s.tags) << "," << sql_text(s.country) << ");\n";
            // Commits after ids 200, 400 and so on, 500 batches in all. The last one also opens an
            // empty transaction, which the COMMIT after the loop closes.
            if (id % 200 == 0) sql << "COMMIT;\nBEGIN;\n";
        }
        json << "]";
        sql << "COMMIT;\n";
        // Flushes the listing so that file_size sees all of it and nginx serves it whole. The SQL
        // stream is flushed when the constructor returns, before a benchmark uses the script.
        json.close();
        dump_bytes = fs::file_size(listing);
        server = std::make_unique<bench::NginxServer>(dir.path() / "www", dir.path() / "nginx");
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Members are initialised in order, so the folder exists when the state is built on it, and it
// outlives the state on destruction.
struct Catalogue {
    bench::TempFolder dir;
    std::shared_ptr<AppState> state = std::move(*AppState::build(AppPaths::create(dir.path())));
};

void BM_DownloadAgainstSqlite3(benchmark::State& state) {
    Fixture& f = fixture();
    Catalogue catalogue;
    const radio::CatalogueDirectory directory{f.server->base()};
    const fs::path cli_db = f.dir.path() / "cli.db";
    double ours_ms = 0;
    double cli_ms = 0;
    double peak_growth_mib = 0;
    for (auto _ : state) {
        // Clears the high-water mark left by building the fixture or by an earlier round, so the
        // peak read below belongs to this download.
        bench::reset_peak_rss();
        const double before = bench::status_mib("self", "VmRSS:");
        auto start = Clock::now();
        auto stored = radio::download_radio_catalogue(catalogue.state->app_pool(), directory, [](const auto&) {});
        ours_ms += ms_since(start);
        // Keeps the worst round, unlike the times, which are averaged.
        peak_growth_mib = std::max(peak_growth_mib, bench::status_mib("self", "VmHWM:") - before);
        if (!stored || *stored != kStations) {
            state.SkipWithError(stored ? "wrong station count" : stored.error().to_string().c_str());
            return;
        }
        // The script creates its tables, so it needs an empty database; the WAL side files must go
        // with the main one. Removing a file that does not exist is not an error, which covers the
        // first round.
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(cli_db.string() + suffix);
        start = Clock::now();
        // The shell is there for the input redirection. Its start and the tool's count towards
        // sqlite3's time.
        const int rc = bench::run_program({"sh", "-c", "sqlite3 '" + cli_db.string() + "' < '" + f.sql_file.string() + "'"},
                                          f.dir.path() / "sqlite3.log");
        cli_ms += ms_since(start);
        if (rc != 0) {
            state.SkipWithError("sqlite3 failed");
            return;
        }
    }
    const double rounds = static_cast<double>(state.iterations());
    const double ratio = ours_ms / cli_ms;
    const double dump_mib = static_cast<double>(f.dump_bytes) / (1024.0 * 1024.0);
    state.counters["ours_ms"] = ours_ms / rounds;
    state.counters["sqlite3_ms"] = cli_ms / rounds;
    state.counters["ratio"] = ratio;
    state.counters["peak_growth_mib"] = peak_growth_mib;
    state.counters["dump_mib"] = dump_mib;
    // The two limits differ at the edge: a ratio of exactly 1.5 passes, but growth equal to the
    // listing's size is a miss.
    state.SetLabel(ratio <= kTargetLoadRatio && peak_growth_mib < dump_mib ? "ok" : "MISS");
}
// Real time, because sqlite3 works in a child process whose CPU time is not this thread's. The
// benchmark's own time spans both sides, so the comparison is in the counters.
BENCHMARK(BM_DownloadAgainstSqlite3)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

constexpr int kSearchesPerRound = 200;

// A file of `statement` repeated once per search of a round.
fs::path repeated_statements(const fs::path& file, const std::string& statement) {
    // The stream closes on return, so the file is complete before sqlite3 reads it.
    std::ofstream out(file);
    for (int i = 0; i < kSearchesPerRound; ++i) out << statement << "\n";
    return file;
}

// The wall time of sqlite3 running the statements of `file` on `db`, in ms.
double sqlite3_ms(const std::string& db, const fs::path& file, const fs::path& log) {
    const auto start = Clock::now();
    const int rc = bench::run_program({"sh", "-c", "sqlite3 '" + db + "' < '" + file.string() + "'"}, log);
    // An elapsed time cannot be negative on a steady clock, so -1 is free to mean that the tool
    // failed.
    return rc == 0 ? ms_since(start) : -1;
}

// Each round: 200 of our searches of the words, then sqlite3 running the same
// statement with the same MATCH text 200 times on the same file, less the
// time of a sqlite3 that runs "SELECT 1;" as often (starting the tool and
// opening the database are not the query's).
void BM_SearchAgainstSqlite3(benchmark::State& state) {
    Fixture& f = fixture();
    Catalogue catalogue;
    const radio::CatalogueDirectory directory{f.server->base()};
    // Fills the database once, outside the timed loop.
    if (!radio::download_radio_catalogue(catalogue.state->app_pool(), directory, [](const auto&) {})) {
        state.SkipWithError("download failed");
        return;
    }
    const std::string db = catalogue.state->app_pool().database_path().string();
    // The limit of 100 has to match the one passed to resolve_radio_catalogue.
    const fs::path searches = repeated_statements(
        f.dir.path() / "search.sql",
        std::string("SELECT s.stream_url, s.name, s.country, s.tags, s.favicon, s.bitrate FROM radio_station s"
                    " JOIN radio_station_fts f ON s.id = f.rowid WHERE radio_station_fts MATCH '") +
            kMatchText + "' ORDER BY s.votes DESC LIMIT 100;");
    const fs::path baseline = repeated_statements(f.dir.path() / "baseline.sql", "SELECT 1;");
    double ours_ms = 0;
    double cli_ms = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        for (int i = 0; i < kSearchesPerRound; ++i) {
            auto found = radio::resolve_radio_catalogue(catalogue.state->app_pool(), kSearchText, 100);
            // Names such as "Radio Jazz 20" and "Jazz Radio 2" recur every 100 stations, so there
            // are well over 100 matches and a shorter result means a broken search.
            if (!found || found->size() != 100) {
                state.SkipWithError("the search did not find 100 stations");
                return;
            }
        }
        ours_ms += ms_since(start);
        const double full = sqlite3_ms(db, searches, f.dir.path() / "search.log");
        const double empty = sqlite3_ms(db, baseline, f.dir.path() / "baseline.log");
        if (full < 0 || empty < 0) {
            state.SkipWithError("sqlite3 failed");
            return;
        }
        // With 500 ms for the searches and 20 ms for the baseline, 480 ms is counted as sqlite3's
        // query time.
        cli_ms += full - empty;
    }
    // Counts single searches, not rounds: 5 iterations of 200 make 1,000, so the counters are per
    // search.
    const double rounds = static_cast<double>(state.iterations()) * kSearchesPerRound;
    const double ratio = ours_ms / cli_ms;
    state.counters["ours_ms"] = ours_ms / rounds;
    state.counters["sqlite3_ms"] = cli_ms / rounds;
    state.counters["ratio"] = ratio;
    state.SetLabel(ratio <= kTargetSearchRatio ? "ok" : "MISS");
}
BENCHMARK(BM_SearchAgainstSqlite3)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
