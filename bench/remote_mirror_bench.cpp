// The first catalogue walk of a 50,000-track, 5,000-album world from the
// companion stand-in into an empty mirror, beside, in the same run, one curl
// process fetching the same URLs over one connection and the sqlite3 program
// inserting the same rows (libraries, artists, albums, tracks) in one
// transaction. The walk should take at most 1.5 times their sum.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/remote_library/mirror/catalogue_walk.hpp"
#include "app/state/app_state.hpp"
#include "core/db/pool.hpp"
#include "core/db/sqlite.hpp"
#include "platform/credential_store/value_seal.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/framework/managed_state.hpp"
#include "support/bound_companion.hpp"
#include "support/child_process.hpp"
#include "support/temp_folder.hpp"

namespace {

using namespace larkspin;

constexpr int kAlbums = 5'000;
constexpr int kTracksPerAlbum = 10;
constexpr int kArtists = 500;
constexpr int kArtistPage = 200;
constexpr int kAlbumPage = 200;
constexpr int kSweepPage = 500;

void check(bool ok, const std::string& what) {
    if (!ok) {
        std::fprintf(stderr, "remote_mirror_bench: %s\n", what.c_str());
        std::exit(1);
    }
}

std::string world_json() {
    return R"({"catalogue":{"generate":{"libraries":1,"artists":)" + std::to_string(kArtists) + R"(,"albums":)" +
           std::to_string(kAlbums) + R"(,"tracks_per_album":)" + std::to_string(kTracksPerAlbum) + "}}}";
}

// Every URL the walk asks for on an empty mirror, in its order, as a curl config.
void write_curl_config(const std::filesystem::path& file, const std::string& base) {
    std::ofstream out(file, std::ios::trunc);
    out << "silent\nheader = \"Authorization: Bearer access-1\"\n";
    const auto url = [&](const std::string& path) { out << "url = \"" << base << path << "\"\noutput = /dev/null\n"; };
    url("/api/v2/libraries");
    for (int offset = 0; offset <= kArtists; offset += kArtistPage)
        url("/api/v2/artists?offset=" + std::to_string(offset) + "&limit=200");
    for (int offset = 0; offset <= kAlbums; offset += kAlbumPage) {
        url("/api/v2/albums?offset=" + std::to_string(offset) + "&limit=200");
        for (int a = offset; a < std::min(offset + kAlbumPage, kAlbums); ++a)
            url("/api/v2/albums/album-" + std::to_string(a + 1));
    }
    for (int offset = 0; offset <= kAlbums * kTracksPerAlbum; offset += kSweepPage)
        url("/api/v2/libraries/lib-1/tracks?offset=" + std::to_string(offset) + "&limit=500");
}

// The rows a walk left, as one transaction of plain inserts: the sqlite3 program
// writes them out of the walked database, so both sides store the same values
// (the server's random digests included, which scatter the digest index).
void write_cli_script(const std::filesystem::path& walked, const std::filesystem::path& file) {
    {
        std::ofstream out(file, std::ios::trunc);
        out << "BEGIN;\n";
    }
    std::vector<std::string> argv{"sqlite3", walked.string()};
    for (const char* table : {"remote_library", "remote_artist", "remote_album", "remote_track"}) {
        argv.push_back(std::string(".mode insert ") + table);
        argv.push_back(std::string("SELECT * FROM ") + table + " ORDER BY rowid");
    }
    check(bench::run_program(argv, file) == 0, "sqlite3 dump failed");
    std::ofstream out(file, std::ios::app);
    out << "COMMIT;\n";
}

struct MirrorRig {
    bench::BoundCompanion bound{"remote_mirror_bench", world_json()};
    std::shared_ptr<framework::AppHandle> app = std::make_shared<framework::AppHandle>();
    std::filesystem::path pristine;  // the profile database before any walk
    std::filesystem::path script;
    std::filesystem::path curl_config;

    MirrorRig() {
        app->state = std::make_shared<framework::ManagedState>();
        app->state->manage(bound.state);
        app->state->manage(bound.seal);
        checkpoint();
        pristine = bound.dir.path() / "pristine.db";
        std::filesystem::copy_file(bound.state->paths().profile_db_path(bound.profile_id), pristine);
        curl_config = bound.dir.path() / "urls.cfg";
        write_curl_config(curl_config, bound.base);
        // The stand-in builds its world and its album answers on first use: once
        // here, so every measured fetch finds them ready.
        fetch_with_curl();
        // One walk outside the measurement gives the rows the sqlite3 program inserts.
        check(remote_library::mirror::walk(*app).has_value(), "first walk");
        checkpoint();
        script = bound.dir.path() / "insert.sql";
        write_cli_script(bound.state->paths().profile_db_path(bound.profile_id), script);
    }
    void checkpoint() const {
        auto pool = bound.state->profile_pool();
        check((*pool)
                  ->with_connection([](db::SqliteConnection& c) { return c.exec("PRAGMA wal_checkpoint(TRUNCATE)"); })
                  .has_value(),
              "checkpoint");
    }
    void fetch_with_curl() const {
        check(bench::run_program({"curl", "--config", curl_config.string()}, bound.dir.path() / "curl.log") == 0,
              "curl failed");
    }
    void empty_mirror() const {
        auto pool = bound.state->profile_pool();
        check((*pool)
                  ->with_connection([](db::SqliteConnection& c) {
                      return c.exec("DELETE FROM remote_track; DELETE FROM remote_album; DELETE FROM remote_artist;"
                                    " DELETE FROM remote_library;");
                  })
                  .has_value(),
              "empty the mirror");
    }
};

MirrorRig& rig() {
    static MirrorRig instance;
    return instance;
}

void BM_CatalogueWalkFromStandIn(benchmark::State& st) {
    auto& r = rig();
    for (auto _ : st) {
        st.PauseTiming();
        r.empty_mirror();
        r.checkpoint();
        st.ResumeTiming();
        auto report = remote_library::mirror::walk(*r.app);
        check(report.has_value(), report ? "" : report.error().to_string());
        check(report->albums_walked == kAlbums, "walked " + std::to_string(report->albums_walked) + " albums");
    }
    st.counters["tracks"] = kAlbums * kTracksPerAlbum;
}
BENCHMARK(BM_CatalogueWalkFromStandIn)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CurlSameUrls(benchmark::State& st) {
    auto& r = rig();
    for (auto _ : st) r.fetch_with_curl();
}
BENCHMARK(BM_CurlSameUrls)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Sqlite3CliSameRows(benchmark::State& st) {
    auto& r = rig();
    const auto db = r.bound.dir.path() / "cli.db";
    for (auto _ : st) {
        st.PauseTiming();
        std::filesystem::remove(db);
        std::filesystem::copy_file(r.pristine, db);
        st.ResumeTiming();
        check(bench::run_program({"sqlite3", db.string(), ".read " + r.script.string()},
                                 r.bound.dir.path() / "cli.log") == 0,
              "sqlite3 failed");
    }
    st.counters["tracks"] = kAlbums * kTracksPerAlbum;
}
BENCHMARK(BM_Sqlite3CliSameRows)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
