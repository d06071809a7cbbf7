// The integration setting commands through the command table on a real
// application database: what each stores (read back with the sqlite3 tool), the
// key setter's cache expiry in one transaction, and the readers' defaults.
#include <gtest/gtest.h>

#include "app/commands/harness.hpp"
#include "app/commands/lastfm/lastfm_commands.hpp"
#include "app/state/activation.hpp"
#include "platform/credential_store/credential_store.hpp"
#include "platform/credential_store/value_seal.hpp"
#include "support/active_profile.hpp"
#include "support/program.hpp"
#include "app/commands/bio/bio_commands.hpp"

namespace larkspin::test {
namespace {

// Runs the Last.fm and biography setting commands in process and checks what they leave in the
// application database. SetUp registers the commands and hands the base class's profile state and
// a value seal to the harness, where the commands find them. Tests change settings through
// harness.call() and read the rows back with app_sql(). That helper also writes values directly,
// which creates states that the setters would not produce, such as an unsealed secret or an
// unknown language.
class IntegrationSettings : public ActiveProfileTest {
protected:
    void SetUp() override {
        ActiveProfileTest::SetUp();
        commands::register_lastfm_account_commands(harness.table);
        commands::register_bio_setting_commands(harness.table);
        commands::register_lastfm_setting_commands(harness.table);
        harness.app->state->manage(state);
        // The seal's key store lives in the test's temporary folder, so the tests do not depend on
        // a key store of the user.
        harness.app->state->manage(std::make_shared<credential_store::ValueSeal>(
            credential_store::CredentialStore::open_owner_only(tmp.path() / "keys")));
    }
    // Reads through a separate connection, so it sees only what a command has committed.
    std::string app_sql(const std::string& query) { return sqlite_answer(state->paths().app_db_path(), query); }
    void cache_artists() {
        // One row for each case the key setter must tell apart: a Last.fm biography, no source at
        // all, and another source. All start at 99, so an expiry reset to 0 stands out.
        app_sql("INSERT INTO metadata_artist (deezer_id, name, bio_source, expires_at, fetched_at) VALUES "
                "(1, 'A', 'lastfm', 99, 1), (2, 'B', NULL, 99, 1), (3, 'C', 'theaudiodb', 99, 1)");
    }
    std::string expiries() { return app_sql("SELECT group_concat(expires_at, ',') FROM metadata_artist ORDER BY deezer_id"); }
    // Gives "value|type", or an empty string when the setting has no row; that is how a deleted
    // setting is recognised.
    std::string stored(const std::string& key) {
        return app_sql("SELECT value || '|' || value_type FROM app_setting WHERE key = '" + key + "'");
    }

    CommandHarness harness;
};

TEST_F(IntegrationSettings, KeySetterTrimsWritesOnlyChangesAndExpiresLastfmBiographies) {
    cache_artists();
    ASSERT_EQ(expiries(), "99,99,99") << app_sql("PRAGMA table_info(metadata_artist)");
    EXPECT_TRUE(Succeeds(harness.call("set_lastfm_api_key", R"({"apiKey":"  abc \t"})"), "null"));
    EXPECT_EQ(stored("app.lastfm_api_key"), "abc|string");
    // The Last.fm row and the one without a source are expired, while the third keeps its 99, as a
    // new Last.fm key cannot change it.
    EXPECT_EQ(expiries(), "0,0,99");

    // Puts the expiry back, so that the next call shows whether it touched the cache.
    app_sql("UPDATE metadata_artist SET expires_at = 99");
    EXPECT_TRUE(Succeeds(harness.call("set_lastfm_api_key", R"({"apiKey":"abc"})"), "null"));  // the same key
    EXPECT_EQ(expiries(), "99,99,99");
    EXPECT_TRUE(Succeeds(harness.call("get_lastfm_api_key"), R"("abc")"));

    // A blank key deletes the setting. This counts as a change, so the same two rows expire again.
    EXPECT_TRUE(Succeeds(harness.call("set_lastfm_api_key", R"({"apiKey":"   "})"), "null"));
    EXPECT_EQ(stored("app.lastfm_api_key"), "");
    EXPECT_EQ(expiries(), "0,0,99");
    EXPECT_TRUE(Succeeds(harness.call("get_lastfm_api_key"), "null"));
    EXPECT_TRUE(Succeeds(harness.call("lastfm_get_status"), R"({"configured":false,"connected":false,"username":null})"));
}

TEST_F(IntegrationSettings, SecretIsStoredSealedAndBlankDeletesIt) {
    EXPECT_TRUE(Succeeds(harness.call("set_lastfm_api_secret", R"({"apiSecret":" s3cret "})"), "null"));
    // Both conditions must hold for "1": the value has the sealing prefix, and the plain secret
    // appears nowhere in it.
    EXPECT_EQ(app_sql("SELECT value LIKE 'sealed:v1:%' AND instr(value, 's3cret') = 0 FROM app_setting "
                      "WHERE key = 'app.lastfm_api_secret'"),
              "1");
    EXPECT_TRUE(Succeeds(harness.call("get_lastfm_api_secret"), R"("s3cret")"));
    EXPECT_TRUE(Succeeds(harness.call("set_lastfm_api_key", R"({"apiKey":"k"})"), "null"));
    // Configured turns true once the key and the secret are both present, whichever was set first.
    EXPECT_TRUE(Succeeds(harness.call("lastfm_get_status"), R"({"configured":true,"connected":false,"username":null})"));
    EXPECT_TRUE(Succeeds(harness.call("set_lastfm_api_secret", R"({"apiSecret":" \n"})"), "null"));
    EXPECT_TRUE(Succeeds(harness.call("get_lastfm_api_secret"), "null"));

    // A secret written before sealing reads as it stands.
    app_sql("INSERT INTO app_setting (key, value, value_type, updated_at) VALUES ('app.lastfm_api_secret', 'old', "
            "'string', 0)");
    EXPECT_TRUE(Succeeds(harness.call("get_lastfm_api_secret"), R"("old")"));
}

TEST_F(IntegrationSettings, BiographyLanguageAndSourceFallBackToTheirDefaults) {
    struct Case {
        const char* command;
        const char* argument;
        const char* sent;
        const char* stored;
    };
    // Values are matched exactly: other letter case, a region suffix or a trailing space selects
    // the default. The setter reports success all the same. For example, "DE" is stored as "en",
    // not refused.
    const Case cases[] = {
        {"set_bio_language", "language", "zh", "zh"},       {"set_bio_language", "language", "DE", "en"},
        {"set_bio_language", "language", "pt-BR", "en"},    {"set_bio_language", "language", "fr ", "en"},
        {"set_bio_source", "source", "theaudiodb", "theaudiodb"}, {"set_bio_source", "source", "TheAudioDB", "lastfm"},
        {"set_bio_source", "source", "", "lastfm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.sent);
        EXPECT_TRUE(Succeeds(harness.call(c.command, std::string(R"({")") + c.argument + R"(":")" + c.sent + R"("})"),
                             "null"));
        // The argument name selects both the setting key and the getter, so each case checks the
        // stored row and the answer read back.
        const std::string key = std::string(c.argument) == "language" ? "metadata.bio_language" : "metadata.bio_source";
        EXPECT_EQ(stored(key), std::string(c.stored) + "|string");
        const std::string getter = std::string(c.argument) == "language" ? "get_bio_language" : "get_bio_source";
        EXPECT_TRUE(Succeeds(harness.call(getter), std::string("\"") + c.stored + "\""));
    }
    // Goes round the setters to show that the getters check the stored value too: 'xx' is neither
    // a known language nor a known source.
    app_sql("UPDATE app_setting SET value = 'xx' WHERE key IN ('metadata.bio_language', 'metadata.bio_source')");
    EXPECT_TRUE(Succeeds(harness.call("get_bio_language"), R"("en")"));
    EXPECT_TRUE(Succeeds(harness.call("get_bio_source"), R"("lastfm")"));
}

TEST_F(IntegrationSettings, StatusWithoutAnActiveProfileIsNotConnected) {
    state::deactivate(*state);
    // Without a profile the status still succeeds with plain defaults, while logout, which needs a
    // profile to act on, fails.
    EXPECT_TRUE(Succeeds(harness.call("lastfm_get_status"), R"({"configured":false,"connected":false,"username":null})"));
    EXPECT_TRUE(Fails(harness.call("lastfm_logout"), R"("no profile is currently active")"));
}

}  // namespace
}  // namespace larkspin::test
