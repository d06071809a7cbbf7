// One pass of the scrobbler against the stand-in services, over a scanned
// library: the signed Last.fm form, the outcome of every kind of answer as the
// sqlite3 tool reads the queue afterwards, and the ListenBrainz submissions.
#include "app/scrobbler/drain.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "app/scrobbler/queue_store.hpp"
#include "core/base/clock.hpp"
#include "platform/credential_store/credential_store.hpp"
#include "support/log_capture.hpp"
#include "support/scrobble_profile.hpp"

namespace larkspin::test {
namespace {

// Milliseconds. The retry times expected below are kNow plus whole minutes of 60'000, so a fixed
// start lets them be compared exactly.
constexpr std::int64_t kNow = 1'800'000'000'000;

// Each test fills the queue through the inherited helpers, runs passes by calling tick itself, and
// then reads the rows back with SQL. No worker runs here, so requests go out only during an
// explicit tick, and request counts and retry times are exact.
class DrainTest : public ScrobbleProfileTest {
protected:
    // Builds a new bundle for every call. The callback captures this, so the bundle must not
    // outlive the fixture. The name arrives as a string_view and is copied into announced, because
    // the view need not stay valid after the call.
    scrobbler::ScrobbleServices services() {
        return {state, seal, [this](std::string_view name) {
                    std::lock_guard lock(mutex);
                    announced.emplace_back(name);
                }};
    }
    // Last.fm answers, in order, each checked for signature and field order.
    void plan_lastfm(const std::vector<std::string>& answers) {
        // Every answer must be a non-empty JSON object ending in its closing brace. One that
        // contains "status" is taken as a full answer: the brace is cut off and the secret
        // appended, so {"status":503,"body":"x"} becomes
        // {"status":503,"body":"x","lastfm_secret":"..."}. Anything else is wrapped as the "json"
        // member. The search covers the whole text, so a payload with a nested "status" key would
        // be taken for a full answer.
        std::string list;
        for (const auto& a : answers) {
            if (!list.empty()) list += ",";
            list += a.front() == '{' && a.find("\"status\"") != std::string::npos
                        ? a.substr(0, a.size() - 1) + R"(,"lastfm_secret":")" + std::string(kScrobbleSecret) + "\"}"
                        : R"({"lastfm_secret":")" + std::string(kScrobbleSecret) + R"(","json":)" + a + "}";
        }
        peer->plan(R"({"POST /2.0/":[)" + list + "]}");
    }
    // Joins retry count, next retry time and last error as "count|time|error". COALESCE is needed
    // because in SQLite one NULL operand makes the whole || result NULL. A row that was never
    // tried reads "0|null|null", while a deleted row gives an empty string, which tests use to
    // show that it is gone.
    std::string row(std::int64_t id) {
        return profile_sql("SELECT retry_count || '|' || COALESCE(next_retry_at, 'null') || '|' || "
                           "COALESCE(last_error, 'null') FROM scrobble_queue WHERE id = " + std::to_string(id));
    }
    std::string bodies() {
        std::string out;
        for (const auto& r : peer->requests()) out += *r["body"].if_string() + "\n";
        return out;
    }

    clock::ScopedTestClock test_clock{kNow};
    std::mutex mutex;
    std::vector<std::string> announced;
};

// The form names its fields in the service's order and signs all but api_sig and
// format; a 999 ms track is sent as "duration" "0", absent album and track
// number are left out.
TEST_F(DrainTest, LastfmFormsAreSignedInOrderAndRowsGoOnceAccepted) {
    connect_lastfm();
    plan_lastfm({R"({"scrobbles":{"@attr":{"accepted":1}}})"});
    queue(scrobbler::kLastfm, "Short");
    // The play time is in milliseconds and the form carries whole seconds: 1'700'000'100'999 is
    // sent as 1700000100, cut off and not rounded up.
    queue(scrobbler::kLastfm, "Long", 1'700'000'100'999);
    auto& log = LogCapture::instance();
    // The log capture is shared, so earlier lines may already match. Counts are compared with
    // their value before the pass, not with zero.
    const auto refused_before = log.count("permanent scrobble error");
    const auto scrobbled_before = log.count("scrobbled");
    EXPECT_EQ(scrobbler::tick(services()), std::nullopt);
    EXPECT_EQ(log.count("permanent scrobble error"), refused_before);  // the stand-in took form and signature
    EXPECT_EQ(log.count("scrobbled"), scrobbled_before + 2);
    const auto sent = bodies();
    EXPECT_NE(sent.find("api_key=key-1&artist=Alice&method=track.scrobble&sk=SESSION-KEY-77&timestamp=1700000000"
                        "&track=Short&album=First&trackNumber=3&duration=0&api_sig="),
              std::string::npos)
        << sent;
    EXPECT_NE(sent.find("&artist=Bob&method=track.scrobble&sk=SESSION-KEY-77&timestamp=1700000100&track=Long"
                        "&duration=3&api_sig="),
              std::string::npos)
        << sent;
    EXPECT_EQ(peer->request_count(), 2U);
    EXPECT_EQ(profile_sql("SELECT COUNT(*) FROM scrobble_queue"), "0");
    // The session key travels in the form but must not show up in the captured log.
    EXPECT_EQ(log.text().find(kScrobbleSession), std::string::npos);

    // A wrong secret is what the stand-in refuses.
    ASSERT_TRUE(integration::write_lastfm_api_secret(state->app_pool(), *seal, "other"));
    queue(scrobbler::kLastfm, "Long");
    EXPECT_EQ(scrobbler::tick(services()), std::nullopt);
    EXPECT_EQ(log.count("permanent scrobble error"), refused_before + 1);
}

TEST_F(DrainTest, RetryableLastfmAnswersBackOffByDoublingMinutes) {
    connect_lastfm();
    // Rows go out by ascending id, so the answers fall to a, b and c in turn. The third body is
    // not JSON, which is why that row's error names the HTTP status and not an API error number.
    plan_lastfm({R"({"error":29,"message":"Rate limit exceeded"})", R"({"error":11,"message":"Service Offline"})",
                 R"({"status":503,"body":"<html>busy</html>"})"});
    const auto a = queue(scrobbler::kLastfm, "Short");
    const auto b = queue(scrobbler::kLastfm, "Long");
    const auto c = queue(scrobbler::kLastfm, "Short");
    EXPECT_EQ(scrobbler::tick(services()), std::nullopt);
    const auto at = [](std::int64_t minutes) { return std::to_string(kNow + minutes * 60'000); };
    EXPECT_EQ(row(a), "1|" + at(1) + "|Last.fm API error 29: Rate limit exceeded");
    EXPECT_EQ(row(b), "1|" + at(1) + "|Last.fm API error 11: Service Offline");
    EXPECT_EQ(row(c), "1|" + at(1) + "|Last.fm answered HTTP 503");

    EXPECT_EQ(scrobbler::tick(services()), std::nullopt);  // not due yet: nothing is sent
    EXPECT_EQ(peer->request_count(), 3U);
    // Brings the clock exactly to next_retry_at, which already counts as due.
    test_clock.advance(60'000);
    EXPECT_EQ(scrobbler::tick(services()), std::nullopt);  // the stand-in repeats its last answer
    // The second delay runs from the time of the second attempt, not the first: kNow + 60'000 + 2
    // * 60'000.
    EXPECT_EQ(row(a), "2|" + std::to_string(kNow + 60'000 + 120'000) + "|Last.fm answered HTTP 503");
    EXPECT_EQ(peer->request_count(), 6U);
}

TEST_F(DrainTest, RetryDelaysDoubleUpToTheNinthAttemptAndTenAttemptsEndTheRow) {
    // The delay for attempt n is 2^(n-1) minutes: 1 for the first, 256 for the ninth, 512 for the
    // tenth.
    const std::int64_t minutes[] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512};
    for (std::int64_t n = 1; n <= 10; ++n) EXPECT_EQ(scrobbler::retry_delay_ms(n), minutes[n - 1] * 60'000) << n;
    connect_lastfm();
    const auto id = queue(scrobbler::kLastfm, "Short");
    // next_retry_at is still null, so only the count of 10 can keep this row from being sent. The
    // row is passed over, not deleted.
    put("UPDATE scrobble_queue SET retry_count = 10");
    EXPECT_EQ(scrobbler::tick(services()), std::nullopt);
    EXPECT_EQ(peer->request_count(), 0U);
    EXPECT_EQ(row(id), "10|null|null");
}

TEST_F(DrainTest, InvalidSignatureDropsOnlyTheRow) {
    connect_lastfm();
    plan_lastfm({R"({"error":13,"message":"Invalid method signature supplied"})", R"({"scrobbles":{}})"});
    queue(scrobbler::kLastfm, "Short");
    const auto kept = queue(scrobbler::kLastfm, "Long");
    // Keeping this row out of the pass means it could vanish only if error 13 cleared the
    // provider's whole queue, as error 9 does in the next test.
    put("UPDATE scrobble_queue SET next_retry_at = ? WHERE id = ?", kNow + 1, kept);  // due one millisecond later
    EXPECT_EQ(scrobbler::tick(services()), std::nullopt);
    EXPECT_EQ(profile_sql("SELECT id FROM scrobble_queue"), std::to_string(kept));
    EXPECT_EQ(profile_sql("SELECT COUNT(*) FROM auth_credential WHERE provider = 'lastfm'"), "1");
    EXPECT_TRUE(announced.empty());
}

TEST_F(DrainTest, InvalidSessionDropsSessionAndLastfmQueueAndAsksOnceForSignIn) {
    connect_lastfm();
    plan_lastfm({R"({"error":9,"message":"Invalid session key"})"});
    queue(scrobbler::kLastfm, "Short");
    queue(scrobbler::kLastfm, "Long");
    const auto listen = queue(scrobbler::kListenbrainz, "Long");  // ListenBrainz is not connected: stays
    EXPECT_EQ(scrobbler::tick(services()), std::nullopt);
    // The first refusal ends the Last.fm phase. The second row is removed without being sent,
    // since it would go out under the same session.
    EXPECT_EQ(peer->request_count(), 1U);
    EXPECT_EQ(profile_sql("SELECT id FROM scrobble_queue"), std::to_string(listen));
    EXPECT_EQ(profile_sql("SELECT COUNT(*) FROM auth_credential"), "0");
    EXPECT_EQ(announced, std::vector<std::string>{"lastfm:reauth-required"});
    EXPECT_EQ(scrobbler::tick(services()), std::nullopt);  // signed out: nothing more is sent
    EXPECT_EQ(peer->request_count(), 1U);
}

TEST_F(DrainTest, TrackWithoutArtistIsDroppedWithoutARequest) {
    connect_lastfm();
    const auto id = queue(scrobbler::kLastfm, "Long");
    // The link is removed after queueing, so the row is valid when stored and lacks an artist only
    // when the pass loads it.
    put("DELETE FROM track_artist WHERE track_id = ?", track_id("Long"));
    EXPECT_EQ(scrobbler::tick(services()), std::nullopt);
    EXPECT_EQ(peer->request_count(), 0U);
    EXPECT_EQ(profile_sql("SELECT COUNT(*) FROM scrobble_queue WHERE id = " + std::to_string(id)), "0");
}

TEST_F(DrainTest, DueRowsComeFiftyAtATimeLowestIdsFirst) {
    queue_plays(scrobbler::kLastfm, "Short", 60);
    // No account is connected here: loading selects rows by provider and due time without looking
    // at credentials. Of the 60 rows, 10 are left for a later load.
    auto due = scrobbler::load_due(pool(), scrobbler::kLastfm);
    ASSERT_TRUE(due);
    ASSERT_EQ(due->items.size(), 50U);
    EXPECT_EQ(due->items.front().id, std::stoll(profile_sql("SELECT MIN(id) FROM scrobble_queue")));
    EXPECT_EQ(due->items.front().artist, "Alice");
    EXPECT_EQ(due->items.front().album, "First");
    EXPECT_EQ(due->items.front().duration_secs, 0);
    EXPECT_EQ(due->items.front().played_at_secs, 1'700'000'000);
}

// The due rows and the credential rows are read by column name: a value stored
// as another type than the column's fails the phase before any request, and the
// queue is left as it was.
TEST_F(DrainTest, AStoredValueOfAnotherTypeFailsThePhaseBeforeAnyRequest) {
    // Each case damages one stored value with update, queues a row for provider, and expects the
    // failure text to start with failure, which names the step that stopped.
    struct Case {
        const char* what;
        const char* update;
        std::string_view provider;
        const char* failure;
    };
    const Case cases[] = {
        {"play time as a blob", "UPDATE scrobble_queue SET played_at = CAST(played_at AS BLOB)", scrobbler::kLastfm,
         "fetch: "},
        {"title as a blob", "UPDATE track SET title = CAST(title AS BLOB)", scrobbler::kListenbrainz, "fetch: "},
        {"token as text", "UPDATE auth_credential SET token_encrypted = CAST(token_encrypted AS TEXT)",
         scrobbler::kListenbrainz, "read credentials: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one database. Queue and accounts are rebuilt each time, but the track
        // rows stay, so titles turned into blobs by the second case must be cast back to text
        // before the third.
        put("DELETE FROM scrobble_queue");
        put("DELETE FROM auth_credential");
        put("UPDATE track SET title = CAST(title AS TEXT)");
        connect_lastfm();
        connect_listenbrainz();
        const auto id = queue(c.provider, "Long");
        put(c.update);
        const auto failed = scrobbler::tick(services());
        ASSERT_TRUE(failed);
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(failed->rfind(c.failure, 0), 0U) << *failed;
        EXPECT_EQ(peer->request_count(), 0U);
        // A failed read does not count as an attempt: the retry count stays 0 and no delay is set.
        EXPECT_EQ(row(id), "0|null|null");
    }
}

TEST_F(DrainTest, ListenBrainzRetriesBusyAnswersAndDropsRefusedListens) {
    connect_listenbrainz();
    put("INSERT INTO artist (name, canonical_name) VALUES ('Carol', 'carol')");
    // The higher position puts Carol after Alice, which fixes the order expected in artist_names
    // below.
    put("INSERT INTO track_artist (track_id, artist_id, position) SELECT ?, id, 1 FROM artist WHERE name = 'Carol'",
        track_id("Short"));
    // In id order, 429 goes to busy, 404 to refused and 200 to sent. Only 429 keeps its row;
    // refused and accepted listens both leave the queue.
    peer->plan(R"({"POST /1/submit-listens":[{"status":429,"json":{"error":"slow down"}},)"
               R"({"status":404,"json":{"error":"no such thing"}},{"status":200,"json":{"status":"ok"}}]})");
    const auto busy = queue(scrobbler::kListenbrainz, "Long");
    const auto refused = queue(scrobbler::kListenbrainz, "Long");
    const auto sent = queue(scrobbler::kListenbrainz, "Short");
    EXPECT_EQ(scrobbler::tick(services()), std::nullopt);
    EXPECT_EQ(row(busy), "1|" + std::to_string(kNow + 60'000) + "|ListenBrainz unavailable (429): slow down");
    EXPECT_EQ(row(refused), "");
    EXPECT_EQ(row(sent), "");
    const auto requests = peer->requests();
    ASSERT_EQ(requests.size(), 3U);
    EXPECT_EQ(*requests[0]["headers"]["authorization"].if_string(), "Token lb-token-42");
    const auto last = *requests[2]["body"].if_string();
    EXPECT_NE(last.find(R"("artist_names":["Alice","Carol"])"), std::string::npos) << last;
    EXPECT_NE(last.find(R"("listen_type":"single")"), std::string::npos) << last;
}

TEST_F(DrainTest, RejectedTokenIsForgottenWithTheListenBrainzQueueOnlyWhileUnchanged) {
    connect_lastfm();
    connect_listenbrainz();
    peer->plan(R"({"POST /1/submit-listens":[{"status":401,"json":{"error":"bad token"}}]})");
    queue(scrobbler::kListenbrainz, "Long");
    queue(scrobbler::kListenbrainz, "Short");
    const auto lastfm = queue(scrobbler::kLastfm, "Short");
    // Not due in this pass, so the connected Last.fm account sends nothing and the single request
    // counted below is the refused listen.
    put("UPDATE scrobble_queue SET next_retry_at = ? WHERE id = ?", kNow + 60'000, lastfm);
    EXPECT_EQ(scrobbler::tick(services()), std::nullopt);
    EXPECT_EQ(peer->request_count(), 1U);
    EXPECT_EQ(profile_sql("SELECT provider FROM auth_credential"), "lastfm");
    EXPECT_EQ(profile_sql("SELECT id FROM scrobble_queue"), std::to_string(lastfm));

    connect_listenbrainz("new-token");  // entered while the refused one was in flight
    queue(scrobbler::kListenbrainz, "Long");
    // The caller passes the token that was refused. It differs from the stored "new-token", so the
    // call succeeds with false and removes neither the account nor the queued listen.
    auto forgot = integration::disconnect_listenbrainz(pool(), *seal, kScrobbleToken);
    ASSERT_TRUE(forgot);
    EXPECT_FALSE(*forgot);
    EXPECT_EQ(profile_sql("SELECT COUNT(*) FROM scrobble_queue WHERE provider = 'listenbrainz'"), "1");
    EXPECT_EQ(profile_sql("SELECT COUNT(*) FROM auth_credential WHERE provider = 'listenbrainz'"), "1");
}

TEST_F(DrainTest, PlainTokenWrittenBeforeSealingStillReadsAndIsForgotten) {
    // The cast to BLOB matters: a token stored as text fails the credential read, as the type test
    // above shows.
    put("INSERT INTO auth_credential (provider, username, token_encrypted, created_at, updated_at) "
        "VALUES ('listenbrainz', 'old', CAST('plain-token' AS BLOB), 0, 0)");
    auto read = integration::read_listenbrainz_credentials(pool(), *seal);
    // Two levels: the outer result tells whether the read worked, the inner one whether an account
    // exists.
    ASSERT_TRUE(read && *read);
    EXPECT_EQ((*read)->token, "plain-token");
    auto forgot = integration::disconnect_listenbrainz(pool(), *seal, "plain-token");
    ASSERT_TRUE(forgot);
    EXPECT_TRUE(*forgot);
}

TEST_F(DrainTest, ASecretThatNoLongerOpensLeavesTheLastfmQueueWaiting) {
    connect_lastfm();
    const auto id = queue(scrobbler::kLastfm, "Long");
    ASSERT_TRUE(preferences::upsert_app_setting(state->app_pool(), integration::kLastfmApiSecretKey, "sealed:v1:AAAA",
                                                preferences::SettingType::String));
    // An unusable secret is not a failed pass: tick returns nullopt and the row keeps its count of
    // 0, so waiting uses up none of its ten attempts.
    EXPECT_EQ(scrobbler::tick(services()), std::nullopt);
    EXPECT_EQ(peer->request_count(), 0U);
    EXPECT_EQ(row(id), "0|null|null");
}

// A token whose key the credential store holds where this session cannot read
// it (the keyring that kept it is not there) is not a missing account: the pass
// says why, the queue waits, and nothing is forgotten.
TEST_F(DrainTest, ATokenWhoseKeyCannotBeReadNowFailsThePassAndKeepsTheAccount) {
    connect_listenbrainz();
    queue(scrobbler::kListenbrainz, "Short");
    // The marker's presence is what counts, as its content is empty. It is written before the
    // second seal is opened over the same directory.
    std::ofstream(tmp.path() / "keys" / credential_store::kSecretServiceMarkerFileName) << "";
    const auto away = std::make_shared<credential_store::ValueSeal>(
        credential_store::CredentialStore::open_owner_only(tmp.path() / "keys"));

    const auto read = integration::read_listenbrainz_credentials(pool(), *away);
    // An error, not an empty result: that difference lets tick report a failure where a missing
    // account would just be skipped.
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().to_string().find("does not offer"), std::string::npos) << read.error().to_string();
    const auto failed = scrobbler::tick({state, away, {}});
    ASSERT_TRUE(failed);
    EXPECT_NE(failed->find("read credentials: "), std::string::npos) << *failed;
    // With the stored token unreadable it cannot be matched against the given one, so the answer
    // is false and the account stays.
    const auto forgot = integration::disconnect_listenbrainz(pool(), *away, kScrobbleToken);
    ASSERT_TRUE(forgot);
    EXPECT_FALSE(*forgot);
    EXPECT_EQ(peer->request_count(), 0U);
    EXPECT_EQ(profile_sql("SELECT COUNT(*) FROM scrobble_queue"), "1");
    EXPECT_EQ(profile_sql("SELECT COUNT(*) FROM auth_credential WHERE provider = 'listenbrainz'"), "1");
}

}  // namespace
}  // namespace larkspin::test
