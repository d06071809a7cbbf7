// The stored binding and token pair on a real profile database: what saving,
// advancing, forgetting and the legacy plain rows leave, read back with sqlite3.
#include "app/remote/binding.hpp"

#include <gtest/gtest.h>

#include "app/remote/tokens.hpp"
#include "core/base/clock.hpp"
#include "core/db/pool.hpp"
#include "core/db/sqlite.hpp"
#include "platform/credential_store/credential_store.hpp"
#include "platform/credential_store/value_seal.hpp"
#include "support/active_profile.hpp"
#include "support/tool_output.hpp"

namespace larkspin::test {
namespace {

namespace binding = remote::binding;
namespace tokens = remote::tokens;

// Tests write through one pooled connection and check the rows with the sqlite3 tool, a separate
// process that sees only what has been committed to the profile's database file.
class BindingTest : public ActiveProfileTest {
protected:
    // The base set-up has to run first, since the key folder and the pool come from the state it
    // prepares. A failed assertion here keeps the test body from running, so db() is not reached
    // without a connection.
    void SetUp() override {
        ActiveProfileTest::SetUp();
        seal = std::make_unique<credential_store::ValueSeal>(
            credential_store::CredentialStore::open_owner_only(tmp.path() / "keys"));
        auto pool = state->profile_pool();
        ASSERT_TRUE(pool);
        auto c = (*pool)->acquire();
        ASSERT_TRUE(c);
        conn.emplace(std::move(*c));
    }
    // The tool prints columns joined by a bar and ends each row with a line break, which is why
    // the expected strings end in \n. In the queries, quote() makes a NULL visible as NULL instead
    // of as an empty column.
    std::string sqlite(std::string_view query) {
        return tool_output({"sqlite3", state->paths().profile_db_path(profile_id).string(), std::string(query)});
    }
    // The first star opens the optional and the second the pooled handle, so this is valid only
    // after SetUp has filled conn.
    db::SqliteConnection& db() { return **conn; }

    std::unique_ptr<credential_store::ValueSeal> seal;
    std::optional<db::PooledConnection> conn;
};

TEST_F(BindingTest, SavingTrimsSlashesKeepsCreatedAtAndSubsonicHoldsOnlyAUser) {
    clock::ScopedTestClock at(1000);
    // For the Larkspin flavour the user name is dropped: "ignored" comes back as NULL, while the
    // account, the device and the cursor 12 are stored.
    binding::RemoteBinding ours{"http://s.example///", binding::BindingFlavour::Larkspin, "acct", "dev",
                                std::string("ignored"), 12, "lib", 99};
    ASSERT_TRUE(binding::save_binding(db(), ours));
    EXPECT_EQ(sqlite("SELECT server_url, flavour, account_id, device_id, quote(username), cursor, created_at, "
                     "updated_at FROM remote_binding"),
              "http://s.example|larkspin|acct|dev|NULL|12|1000|1000\n");
    at.set(2000);
    // The second save replaces the single row and keeps its created_at of 1000. The account "a",
    // the device "d" and the cursor 40 are given on purpose: a Subsonic row stores NULL, NULL and
    // 0 for them.
    binding::RemoteBinding sub{"http://sub.example/", binding::BindingFlavour::Subsonic, std::string("a"),
                               std::string("d"), std::string("alice"), 40};
    ASSERT_TRUE(binding::save_binding(db(), sub));
    EXPECT_EQ(sqlite("SELECT server_url, flavour, quote(account_id), quote(device_id), username, cursor, created_at, "
                     "updated_at FROM remote_binding"),
              "http://sub.example|subsonic|NULL|NULL|alice|0|1000|2000\n");
    auto back = binding::load_binding(db());
    // Two checks are needed because the load answers on two levels: whether the read succeeded,
    // and whether there was a row.
    ASSERT_TRUE(back && *back);
    EXPECT_EQ((*back)->flavour, binding::BindingFlavour::Subsonic);
    EXPECT_EQ((*back)->username, "alice");
    // The cursor of a Subsonic row never moves.
    ASSERT_TRUE(binding::advance_cursor(db(), 70));
    EXPECT_EQ(sqlite("SELECT cursor FROM remote_binding"), "0\n");
}

TEST_F(BindingTest, TheCursorOnlyRisesAndAnUnknownFlavourIsQuoted) {
    clock::ScopedTestClock at(1000);
    ASSERT_TRUE(binding::advance_cursor(db(), 5)) << "no row: nothing to do";
    ASSERT_TRUE(binding::save_binding(db(), {"http://s", binding::BindingFlavour::Larkspin, "a", "d", {}, 55}));
    at.set(3000);
    // 40 is below the stored 55, so the cursor stays, yet updated_at still moves from 1000 to
    // 3000.
    ASSERT_TRUE(binding::advance_cursor(db(), 40));
    EXPECT_EQ(sqlite("SELECT cursor, updated_at FROM remote_binding"), "55|3000\n");
    ASSERT_TRUE(binding::advance_cursor(db(), 60));
    EXPECT_EQ(sqlite("SELECT cursor FROM remote_binding"), "60\n");

    // The table's own check would reject an unknown flavour, so it is switched off for this one
    // update and on again afterwards.
    ASSERT_TRUE(db().execute("PRAGMA ignore_check_constraints = ON"));
    ASSERT_TRUE(db().execute("UPDATE remote_binding SET flavour = ?", std::string_view("Lark\"spin")));
    ASSERT_TRUE(db().execute("PRAGMA ignore_check_constraints = OFF"));
    auto odd = binding::load_binding(db());
    ASSERT_FALSE(odd);
    EXPECT_EQ(odd.error().to_string(), R"(remote_binding.flavour holds an unknown value "Lark\"spin")");

    // The flavour is judged before the address: an unreadable address beside an
    // unknown flavour still reports the flavour.
    ASSERT_TRUE(db().execute("UPDATE remote_binding SET server_url = X'00ff'"));
    auto both = binding::load_binding(db());
    ASSERT_FALSE(both);
    EXPECT_EQ(both.error().to_string(), R"(remote_binding.flavour holds an unknown value "Lark\"spin")");
}

TEST_F(BindingTest, ForgettingClearsTheMirrorAndUnsentChangesButNotBindingOrTokens) {
    ASSERT_TRUE(binding::save_binding(db(), {"http://s", binding::BindingFlavour::Larkspin, "a", "d", {}, 9}));
    ASSERT_TRUE(tokens::store_tokens(db(), *seal, {"at", "rt", std::nullopt, std::nullopt}));
    put("INSERT INTO remote_playlist (remote_id, name) VALUES ('p', 'n')");
    put("INSERT INTO remote_rating (entity_type, entity_id, rating, updated_at) VALUES ('track', 't', 3, 1)");
    put("INSERT INTO remote_mutation (operation_id, kind, payload, created_at) VALUES ('op', 'k', '{}', 1)");
    ASSERT_TRUE(binding::forget_binding(db()));
    // Counts can't be negative, so a sum of 0 proves that each of the four tables is empty.
    EXPECT_EQ(sqlite("SELECT (SELECT count(*) FROM remote_playlist) + (SELECT count(*) FROM remote_rating) + "
                     "(SELECT count(*) FROM remote_mutation) + (SELECT count(*) FROM remote_track)"),
              "0\n");
    EXPECT_EQ(sqlite("SELECT count(*) FROM remote_binding"), "1\n");
    auto pair = tokens::load_tokens(db(), *seal);
    ASSERT_TRUE(pair && *pair);
}

TEST_F(BindingTest, TokensReadSealedAndLegacyPlainRowsAndRefuseBadOnes) {
    clock::ScopedTestClock at(1000);
    ASSERT_TRUE(tokens::store_tokens(db(), *seal, {" at \n", "\trt ", 5000, "u"}));
    auto pair = tokens::load_tokens(db(), *seal);
    ASSERT_TRUE(pair && *pair);
    EXPECT_EQ(**pair, (tokens::StoredTokens{"at", "rt", 5000, "u"}));
    const std::string dump = sqlite(".dump auth_credential");
    EXPECT_NE(dump.find("larkspin_server"), std::string::npos);
    EXPECT_EQ(dump.find("'at'"), std::string::npos);
    EXPECT_EQ(dump.find("'rt'"), std::string::npos);
    // 61 74 are the bytes of "at" in hex. The closing quote is left out so that a longer blob
    // beginning with the plain token is caught too.
    EXPECT_EQ(dump.find("X'6174"), std::string::npos) << "not even as a plain blob";
    at.set(2000);
    ASSERT_TRUE(tokens::store_tokens(db(), *seal, {"at2", "rt2", std::nullopt, std::nullopt}));
    EXPECT_EQ(sqlite("SELECT created_at, updated_at FROM auth_credential"), "1000|2000\n");
    // An access token of spaces alone is empty after trimming, and the store refuses it.
    EXPECT_FALSE(tokens::store_tokens(db(), *seal, {"  ", "rt", std::nullopt, std::nullopt}));

    // A row of an older version: plain text, read as it stands.
    put("UPDATE auth_credential SET token_encrypted = CAST(' old-access ' AS BLOB), "
        "refresh_token_encrypted = CAST('old-refresh' AS BLOB)");
    // A value that was never sealed is taken as plain text and trimmed on reading, so " old-access
    // " loses its outer spaces.
    pair = tokens::load_tokens(db(), *seal);
    ASSERT_TRUE(pair && *pair);
    EXPECT_EQ((*pair)->access_token, "old-access");
    EXPECT_EQ((*pair)->refresh_token, "old-refresh");
    put("UPDATE auth_credential SET refresh_token_encrypted = NULL");
    pair = tokens::load_tokens(db(), *seal);
    ASSERT_TRUE(pair);
    // Without a refresh token the load succeeds but yields no pair; half a pair is not handed out.
    EXPECT_FALSE(*pair);
    // The byte FF can't occur in UTF-8. The refresh token is still NULL from the step before, so
    // this also shows that an unreadable access token is an error even where the pair would
    // otherwise count as absent.
    put("UPDATE auth_credential SET token_encrypted = X'FF00'");
    auto bad = tokens::load_tokens(db(), *seal);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().to_string(), "stored access token is not valid UTF-8");
    ASSERT_TRUE(tokens::clear_tokens(db()));
    // The second call finds no row and must succeed as well.
    ASSERT_TRUE(tokens::clear_tokens(db()));
    EXPECT_EQ(sqlite("SELECT count(*) FROM auth_credential"), "0\n");
}

// White space is trimmed as text knows it, not only ASCII: a pasted no-break or
// em space goes too, on the way in and on the way out.
TEST_F(BindingTest, TokensLoseUnicodeWhiteSpaceAtEitherEnd) {
    // The literals are split because a hex escape takes in every hex digit after it: written in
    // one piece, the "a" of "at" would become part of the escape.
    EXPECT_EQ(tokens::stored_text("\xC2\xA0" "at\xE2\x80\x83", "access token").value_or("?"), "at");
    ASSERT_TRUE(tokens::store_tokens(db(), *seal, {"\xE2\x80\x83" "at", "rt\xC2\xA0", std::nullopt, std::nullopt}));
    auto pair = tokens::load_tokens(db(), *seal);
    ASSERT_TRUE(pair && *pair);
    EXPECT_EQ((*pair)->access_token, "at");
    EXPECT_EQ((*pair)->refresh_token, "rt");
    EXPECT_FALSE(tokens::store_tokens(db(), *seal, {"\xC2\xA0", "rt", std::nullopt, std::nullopt}));
}

// A value of another storage type than its column's is a damaged row: the load
// fails with a database error instead of reading a converted value.
TEST_F(BindingTest, AColumnOfAnotherTypeFailsTheLoadAsADatabaseError) {
    // SQLite lets these columns hold values of another type. X'61' is the letter "a" as a blob,
    // the same byte as the proper account id, so only the storage type can make that load fail.
    const std::string_view binding_damage[] = {
        "UPDATE remote_binding SET cursor = 'nine'",
        "UPDATE remote_binding SET bootstrapped_at = 'soon'",
        "UPDATE remote_binding SET account_id = X'61'",
        "UPDATE remote_binding SET active_library_id = X'6c'",
    };
    const binding::RemoteBinding bound{"http://s", binding::BindingFlavour::Larkspin, "a", "d", {}, 9};
    for (const auto damage : binding_damage) {
        // Saving again before each damage gives every case a sound row, so that a failure comes
        // from that case alone.
        ASSERT_TRUE(binding::save_binding(db(), bound));
        ASSERT_TRUE(db().execute(damage)) << damage;
        auto bad = binding::load_binding(db());
        ASSERT_FALSE(bad) << damage;
        EXPECT_TRUE(bad.error().as<AppError::Database>()) << damage << ": " << bad.error().to_string();
    }
    const std::string_view token_damage[] = {
        "UPDATE auth_credential SET token_encrypted = 42",
        "UPDATE auth_credential SET refresh_token_encrypted = 4.5",
        "UPDATE auth_credential SET expires_at = 'soon'",
        "UPDATE auth_credential SET username = X'75'",
    };
    for (const auto damage : token_damage) {
        ASSERT_TRUE(tokens::store_tokens(db(), *seal, {"at", "rt", 5000, "u"}));
        ASSERT_TRUE(db().execute(damage)) << damage;
        auto bad = tokens::load_tokens(db(), *seal);
        ASSERT_FALSE(bad) << damage;
        EXPECT_TRUE(bad.error().as<AppError::Database>()) << damage << ": " << bad.error().to_string();
    }
    // One more save mends the last damage, and the load that follows shows that no earlier damage
    // is left in the row either.
    ASSERT_TRUE(binding::save_binding(db(), bound));
    auto intact = binding::load_binding(db());
    ASSERT_TRUE(intact && *intact);
    EXPECT_EQ((*intact)->cursor, 9);
    // A plain row stored as text rather than a blob still reads.
    ASSERT_TRUE(tokens::store_tokens(db(), *seal, {"at", "rt", 5000, "u"}));
    // Text and blob are both accepted for the two tokens, unlike the integer 42 and the real 4.5
    // above. The expiry and user name stored just before are untouched by the update and must come
    // back with them.
    ASSERT_TRUE(db().execute(
        "UPDATE auth_credential SET token_encrypted = 'old-access', refresh_token_encrypted = 'old-refresh'"));
    auto plain = tokens::load_tokens(db(), *seal);
    ASSERT_TRUE(plain && *plain);
    EXPECT_EQ(**plain, (tokens::StoredTokens{"old-access", "old-refresh", 5000, "u"}));
}

}  // namespace
}  // namespace larkspin::test
