#pragma once
// A profile with a small ffmpeg-made library scanned into it, a value seal, and
// the metadata stand-in serving as Last.fm (".../2.0/") and ListenBrainz
// (".../1"), with the API key, the sealed shared secret, a Last.fm session and a
// ListenBrainz token stored as the account commands store them.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/preferences/app_settings.hpp"
#include "app/preferences/offline.hpp"
#include "app/scan/folder.hpp"
#include "app/scrobbler/credentials.hpp"
#include "app/scrobbler/enqueue.hpp"
#include "app/scrobbler/integration_settings.hpp"
#include "core/http/test_network.hpp"
#include "platform/credential_store/credential_store.hpp"
#include "platform/credential_store/value_seal.hpp"
#include "support/active_profile.hpp"
#include "support/audio_fixture.hpp"
#include "support/fixture_cache.hpp"
#include "support/metadata_peer.hpp"
#include "support/program.hpp"

namespace larkspin::test {

inline constexpr std::string_view kScrobbleApiKey = "key-1";
inline constexpr std::string_view kScrobbleSecret = "s3cret";
inline constexpr std::string_view kScrobbleSession = "SESSION-KEY-77";
inline constexpr std::string_view kScrobbleToken = "lb-token-42";

// Two FLAC files: "Short" by Alice on "First", track 3, 999 ms; "Long" by Bob,
// no album, no track number, 3 s.
inline std::filesystem::path scrobble_library() {
    static const std::vector<std::vector<std::string>> commands = {
        {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.999:sample_rate=48000",
         "-metadata", "title=Short", "-metadata", "artist=Alice", "-metadata", "album=First", "-metadata", "track=3",
         "short.flac"},
        {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-metadata", "title=Long",
         "-metadata", "artist=Bob", "long.flac"},
    };
    static const auto made = cached_fixture("scrobble-library", recipe_text(commands), [](const auto& dir) {
        for (const auto& argv : commands)
            if (!run_tool(argv, dir)) return false;
        return true;
    });
    if (!made) ADD_FAILURE() << made.error();
    return made ? *made : std::filesystem::path{};
}

class ScrobbleProfileTest : public ActiveProfileTest {
protected:
    void SetUp() override {
        ActiveProfileTest::SetUp();
        if (HasFatalFailure()) return;
        std::filesystem::create_directories(tmp.path() / "peer");
        peer = std::make_unique<MetadataPeer>(tmp.path() / "peer");
        ASSERT_FALSE(peer->base().empty());
        seal = std::make_shared<credential_store::ValueSeal>(
            credential_store::CredentialStore::open_owner_only(tmp.path() / "keys"));
        app_setting("lastfm.api_base", peer->base() + "/2.0/");
        app_setting("listenbrainz.api_base", peer->base() + "/1");
        scan_library();
    }
    void TearDown() override { offline::set_offline(false); }

    void app_setting(std::string_view key, const std::string& value) {
        ASSERT_TRUE(preferences::upsert_app_setting(state->app_pool(), key, value, preferences::SettingType::String));
    }
    // Key, sealed secret and session, as the setting and sign-in commands leave them.
    void connect_lastfm() {
        app_setting(std::string(integration::kLastfmApiKeyKey), std::string(kScrobbleApiKey));
        ASSERT_TRUE(integration::write_lastfm_api_secret(state->app_pool(), *seal, kScrobbleSecret));
        ASSERT_TRUE(integration::store_lastfm_session(pool(), *seal, "alice", kScrobbleSession));
    }
    void connect_listenbrainz(std::string_view token = kScrobbleToken) {
        ASSERT_TRUE(integration::store_listenbrainz_token(pool(), *seal, "alice", token));
    }

    db::Pool& pool() { return **state->profile_pool(); }
    std::int64_t track_id(std::string_view title) {
        const auto id = profile_sql("SELECT id FROM track WHERE title = '" + std::string(title) + "'");
        EXPECT_FALSE(id.empty()) << title;
        return id.empty() ? 0 : std::stoll(id);
    }
    // Queues a play of `title` for `provider`, played at `played_at_ms`; gives its row id.
    std::int64_t queue(std::string_view provider, std::string_view title, std::int64_t played_at_ms = 1'700'000'000'500) {
        queue_plays(provider, title, 1, played_at_ms);
        return std::stoll(profile_sql("SELECT MAX(id) FROM scrobble_queue"));
    }
    // Queues `count` plays of `title` for `provider`, looking the track up once.
    void queue_plays(std::string_view provider, std::string_view title, int count,
                     std::int64_t played_at_ms = 1'700'000'000'500) {
        const std::int64_t track = track_id(title);
        for (int i = 0; i < count; ++i)
            EXPECT_TRUE(scrobbler::enqueue_scrobble(pool(), provider, track, played_at_ms, 1000));
    }

    // What the sqlite3 tool reads from the profile database, trailing newline cut.
    std::string profile_sql(const std::string& query) { return sqlite3(state->paths().profile_db_path(profile_id), query); }
    std::string app_sql(const std::string& query) { return sqlite3(state->paths().app_db_path(), query); }
    static std::string sqlite3(const std::filesystem::path& db, const std::string& query) {
        return sqlite_answer(db, query);
    }

    std::unique_ptr<MetadataPeer> peer;
    std::shared_ptr<credential_store::ValueSeal> seal;
    http::ScopedTestNetwork network{http::TestNetwork{{}, true, {}, std::nullopt}};

private:
    void scan_library() {
        const auto music = tmp.path() / "music";
        std::filesystem::copy(scrobble_library(), music, std::filesystem::copy_options::recursive);
        put("INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'Music', 1, 1)");
        put("INSERT INTO library_folder (id, library_id, path) VALUES (1, 1, ?)", music.string());
        auto scanned = scan::folder::scan_one_folder(pool(), artwork_dir(), 1, nullptr, false);
        ASSERT_TRUE(scanned) << scanned.error().to_string();
        ASSERT_EQ(profile_sql("SELECT COUNT(*) FROM track"), "2");
    }
};

}  // namespace larkspin::test
