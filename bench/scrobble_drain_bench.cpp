// 5,000 queued plays drained to a Last.fm stand-in (nginx on 127.0.0.1 answering
// every POST with an accepted scrobble) by the scrobbler's own passes, 50 rows a
// pass as the worker runs them (due-row query, signed form, POST, capped read,
// row delete), against one curl process posting the same 5,000 forms on one
// connection from a --config file, in the same run. Target: within 1.5 times
// curl's time.
//
// Counters: "ours_ms" and "curl_ms" are the times of one drain of 5,000, "ratio"
// the first over the second; a round over the target is labelled "MISS".
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/base/paths.hpp"
#include "app/preferences/app_settings.hpp"
#include "app/scan/folder.hpp"
#include "app/scrobbler/credentials.hpp"
#include "app/scrobbler/drain.hpp"
#include "app/scrobbler/integration_settings.hpp"
#include "app/state/app_state.hpp"
#include "app/state/ensure_active_profile.hpp"
#include "core/db/sqlite.hpp"
#include "core/metadata/lastfm_signature.hpp"
#include "core/metadata/query.hpp"
#include "platform/credential_store/credential_store.hpp"
#include "platform/credential_store/value_seal.hpp"
#include "support/child_process.hpp"
#include "support/nginx_server.hpp"
#include "support/temp_folder.hpp"

namespace {

using namespace larkspin;
using Clock = std::chrono::steady_clock;

// Sets the queue length, the number of forms in curl's config and the pass limit in drain()
// together, so both sides always send the same number of plays.
constexpr int kPlays = 5'000;
constexpr double kTargetRatio = 1.5;
constexpr std::string_view kKey = "bench-key";
constexpr std::string_view kSecret = "bench-secret";
constexpr std::string_view kSession = "bench-session";
// Milliseconds, as the queue stores them; the form wants seconds, so write_curl_config() divides
// by 1000 and starts at 1,700,000,000.
constexpr std::int64_t kPlayedAtMs = 1'700'000'000'000;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The form the scrobbler sends for a play of "Tone" by "Tester" on "Tones",
// track 1, 2 s, played at `played_at_secs`.
std::string scrobble_form(std::int64_t played_at_secs) {
    metadata::lastfm::SignedParams params = {{"api_key", std::string(kKey)}, {"artist", "Tester"},
                                             {"method", "track.scrobble"},   {"sk", std::string(kSession)},
                                             {"timestamp", std::to_string(played_at_secs)}, {"track", "Tone"},
                                             {"album", "Tones"}, {"trackNumber", "1"}, {"duration", "2"}};
    // The signature has to be taken here: Last.fm signs neither api_sig itself nor format, so both
    // are appended only afterwards.
    const auto signature = metadata::lastfm::api_signature(params, kSecret);
    params.emplace_back("api_sig", signature);
    params.emplace_back("format", "json");
    std::vector<metadata::QueryPair> pairs;
    for (const auto& [name, value] : params) pairs.push_back({name, value});
    return metadata::form_encoded(pairs);
}

// Everything both sides need, built once. dir is declared first and so destroyed last, after the
// server and the app state that were set up under it.
struct Fixture {
    bench::TempFolder dir;
    std::unique_ptr<bench::NginxServer> server;
    std::shared_ptr<AppState> state;
    std::shared_ptr<credential_store::ValueSeal> seal;
    std::filesystem::path curl_config;
    std::int64_t track_id = 0;

    // The server must exist before the other two steps, since both write its base() address into
    // what they set up.
    Fixture() {
        // nginx closes a connection after keepalive_requests requests. 100,000 lies well above the
        // 15,000 posts of three rounds, so reconnecting for that reason never enters the times.
        test::NginxConfOptions options{256, "  keepalive_requests 100000;\n"};
        options.server_lines =
            "    location /2.0/ { default_type application/json; "
            "return 200 '{\"scrobbles\":{\"@attr\":{\"accepted\":1,\"ignored\":0}}}'; }\n";
        std::filesystem::create_directories(dir.path() / "www");
        server = std::make_unique<bench::NginxServer>(dir.path() / "www", dir.path() / "nginx", options);
        make_profile();
        write_curl_config();
    }

    void make_profile() {
        const auto music = dir.path() / "music";
        std::filesystem::create_directories(music);
        // Tags and length match the values in scrobble_form(), so the play drained from the queue
        // and the form curl posts describe the same track.
        const std::string make = "ffmpeg -v error -f lavfi -i sine=duration=2 -metadata title=Tone -metadata "
                                 "artist=Tester -metadata album=Tones -metadata track=1 '" +
                                 (music / "tone.flac").string() + "'";
        if (std::system(make.c_str()) != 0) throw std::runtime_error("ffmpeg failed");
        auto built = AppState::build(AppPaths::create(dir.path() / "data"));
        if (!built) throw std::runtime_error(built.error().to_string());
        state = *built;
        if (!state::ensure_active_profile(*state)) throw std::runtime_error("no profile");
        auto& pool = **state->profile_pool();
        // The order matters: the folder row names library 1, the scan needs the folder row, and
        // queue_plays() later needs the track that the scan stores.
        run(pool, "INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'Music', 1, 1)");
        run(pool, "INSERT INTO library_folder (id, library_id, path) VALUES (1, 1, '" + music.string() + "')");
        const auto artwork = state->paths().profile_artwork_dir(*state->active_profile_id());
        if (!scan::folder::scan_one_folder(pool, artwork, 1, nullptr, false)) throw std::runtime_error("scan failed");
        // The API secret and the session are written with this seal, and drain() hands the same
        // one to the scrobbler so that it can read them back.
        seal = std::make_shared<credential_store::ValueSeal>(
            credential_store::CredentialStore::open_owner_only(dir.path() / "keys"));
        (void)preferences::upsert_app_setting(state->app_pool(), "lastfm.api_base", server->base() + "/2.0/",
                                              preferences::SettingType::String);
        (void)preferences::upsert_app_setting(state->app_pool(), integration::kLastfmApiKeyKey, kKey,
                                              preferences::SettingType::String);
        (void)integration::write_lastfm_api_secret(state->app_pool(), *seal, kSecret);
        (void)integration::store_lastfm_session(pool, *seal, "bench", kSession);
    }

    // Throws with the statement in the message, so a failed set-up step stops the benchmark
    // instead of leaving it to time an incomplete database.
    static void run(db::Pool& pool, const std::string& sql) {
        auto done = pool.with_connection([&](db::SqliteConnection& conn) { return conn.exec(sql); });
        if (!done) throw std::runtime_error(sql + ": " + done.error().message);
    }

    // The plays, one second apart, as the play recorder queues them.
    void queue_plays() {
        // The recursion stops once i reaches 4,999, which gives 5,000 rows for i = 0 to 4,999. The
        // last play is at 1,700,004,999,000 ms, the same second as curl's last form.
        run(**state->profile_pool(),
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kPlays - 1) +
                ") INSERT INTO scrobble_queue (provider, track_id, played_at, listened_ms, retry_count, created_at) "
                "SELECT 'lastfm', (SELECT MIN(id) FROM track), " + std::to_string(kPlayedAtMs) +
                " + i * 1000, 2000, 0, 1 FROM n");
    }

    // Answers -1 when the count fails, so drain() can't mistake a database error for an empty
    // queue.
    std::int64_t queued() {
        auto count = (*state->profile_pool())->with_connection([](db::SqliteConnection& conn) -> tl::expected<std::int64_t, DatabaseError> {
            auto stmt = conn.prepare("SELECT COUNT(*) FROM scrobble_queue");
            if (!stmt) return tl::unexpected(stmt.error());
            auto more = stmt->step();
            if (!more) return tl::unexpected(more.error());
            return stmt->column_int64(0);
        });
        return count ? *count : -1;
    }

    void write_curl_config() {
        curl_config = dir.path() / "curl.conf";
        std::ofstream config(curl_config);
        for (int i = 0; i < kPlays; ++i) {
            // The data line makes the transfer a POST. Quoting the form is enough because form
            // encoding leaves no double quote or backslash in it.
            config << "url = \"" << server->base() << "/2.0/\"\ndata = \"" << scrobble_form(kPlayedAtMs / 1000 + i)
                   << "\"\noutput = \"/dev/null\"\n";
            // "next" ends one transfer's options and starts another's; after the last one it would
            // open a transfer without a URL.
            if (i + 1 < kPlays) config << "next\n";
        }
    }
};

// Built on the first call and kept until exit, so set-up stays outside the timed loop. If the
// constructor throws, the next call tries again.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// Passes until the queue is empty; false when a pass failed or left rows behind.
bool drain(Fixture& f) {
    const scrobbler::ScrobbleServices services{f.state, f.seal, {}};
    // 5,000 plays at 50 a pass take 100 passes; the <= allows one more. The limit keeps rows that
    // are never deleted from looping forever.
    for (int pass = 0; pass <= kPlays / 50; ++pass) {
        if (scrobbler::tick(services)) return false;
        // This count runs after every pass and inside the measured time, so its cost is charged to
        // our side.
        if (f.queued() == 0) return true;
    }
    return false;
}

void BM_ScrobbleDrain(benchmark::State& state) {
    Fixture& f = fixture();
    double ours_ms = 0;
    double curl_ms = 0;
    for (auto _ : state) {
        // Filling the queue is kept out of the benchmark's own time. That time still covers both
        // the drain and curl, which is why each side is also timed separately with Clock.
        state.PauseTiming();
        f.queue_plays();
        state.ResumeTiming();
        auto start = Clock::now();
        if (!drain(f)) {
            state.SkipWithError("the queue did not drain");
            return;
        }
        ours_ms += ms_since(start);
        start = Clock::now();
        if (bench::run_program({"curl", "--silent", "--fail", "--config", f.curl_config.string()},
                               f.dir.path() / "curl.out") != 0) {
            state.SkipWithError("curl failed");
            return;
        }
        curl_ms += ms_since(start);
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours_ms / rounds;
    state.counters["curl_ms"] = curl_ms / rounds;
    // The number of rounds cancels out, so totals serve as well as means. With 3,000 ms against
    // 2,400 ms over three rounds the counters show 1,000 and 800, the ratio is 1.25 and the label
    // "ok"; exactly 1.5 still passes.
    const double ratio = ours_ms / curl_ms;
    state.counters["ratio"] = ratio;
    state.SetLabel(ratio <= kTargetRatio ? "ok" : "MISS");
}
// Wall time is needed because much of the work happens in nginx and curl, whose CPU time this
// process doesn't count.
BENCHMARK(BM_ScrobbleDrain)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
