// The companion server's records as the client reads them: presence rules, the
// short array forms, the lenient clip, and the ping classification.
#include <gtest/gtest.h>

#include <string>

#include "app/remote/auth_records.hpp"
#include "app/remote/remote_detect.hpp"
#include "app/remote/song_records.hpp"
#include "app/remote/status_records.hpp"
#include "app/remote/sync_records.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::remote {
namespace {

// Expects the text to be refused and returns the error, so a test can look for the member it
// names; tests that only need the refusal ignore the result. If the text is read after all, the
// empty string makes a search for the name fail too.
template <class T>
std::string refusal(std::string_view json) {
    auto read = wire::from_json<T>(json);
    EXPECT_FALSE(read) << json;
    return read ? std::string() : read.error();
}

TEST(RemoteDetect, ClassifiesThePingAnswer) {
    using remote_detect::ServerClassification;
    using remote_detect::ServerKind;
    struct Case {
        const char* body;
        ServerClassification expected;
    };
    // The type is compared without regard to case, and a companion server's own type is not
    // repeated in the result. The whole name has to match: `larkspin2` is just another named
    // server. Surrounding spaces and other top-level keys do no harm.
    const Case cases[] = {
        {R"({"subsonic-response":{"status":"ok","type":"LARKSPIN","serverVersion":"1.2"}})",
         {ServerKind::CompanionServer, std::nullopt, "1.2"}},
        {R"( {"subsonic-response":{}} )", {ServerKind::UnnamedSubsonic, std::nullopt, std::nullopt}},
        {R"({"other":1,"subsonic-response":{"type":"navidrome","serverVersion":"0.50"}})",
         {ServerKind::NamedSubsonic, "navidrome", "0.50"}},
        {R"({"subsonic-response":{"type":"larkspin2"}})", {ServerKind::NamedSubsonic, "larkspin2", std::nullopt}},
    };
    for (const auto& c : cases) {
        const auto got = remote_detect::classify_answer(c.body);
        ASSERT_TRUE(got) << c.body;
        EXPECT_EQ(*got, c.expected) << c.body;
    }
    // Valid JSON is not enough: the envelope must be an object, its type a string, and nothing may
    // follow the JSON. Each case gives the same message, whatever went wrong.
    for (const char* body : {"<html><body>Hello</body></html>", R"({"status":"ok"})", R"({"subsonic-response":{}} x)",
                             R"({"subsonic-response":{"type":7}})", R"({"subsonic-response":null})", "{}", ""}) {
        const auto got = remote_detect::classify_answer(body);
        ASSERT_FALSE(got) << body;
        EXPECT_EQ(got.error().to_string(), "this URL did not answer like a music server") << body;
    }
}


TEST(SongItemRecord, ReadsPresenceAndTheThreeClipStates) {
    // The result equals a song with only an id, so track_number is skipped as an unknown key and
    // not reported.
    auto only_id = SongItem::from_json(R"({"id":"t1","track_number":3})");
    ASSERT_TRUE(only_id) << only_id.error();
    EXPECT_EQ(*only_id, SongItem{"t1"});
    EXPECT_EQ(only_id->clip.state, SongClip::State::Unstated);
    // Records may also come as arrays, read by position. The members after the last element keep
    // their defaults, but an array that ends before a required member is refused with the full
    // element count, as the empty one below.
    auto short_array = SongItem::from_json(R"(["t2","Song"])");
    ASSERT_TRUE(short_array) << short_array.error();
    EXPECT_EQ(short_array->title, "Song");
    EXPECT_NE(refusal<SongItem>("[]").find("struct SongItem with 18 elements"), std::string::npos);
    EXPECT_NE(refusal<SongItem>(R"({"title":"x"})").find("`id`"), std::string::npos);
    // A year of the wrong type is refused, while null counts as no year. Only the clip is read
    // leniently.
    refusal<SongItem>(R"({"id":"t","year":"1999"})");
    auto null_year = SongItem::from_json(R"({"id":"t","year":null})");
    ASSERT_TRUE(null_year);
    EXPECT_FALSE(null_year->year);

    struct Case {
        const char* clip;
        SongClip expected;
    };
    using S = SongClip::State;
    // An object always means a clip is there, and a member that cannot be used is dropped without
    // refusing the song: 12.0 is not an integer and twenty nines do not fit 64 bits. -1 does fit
    // and is kept. Null says there is no clip; any other type says nothing, which the track cache
    // takes as a reason to keep what it has.
    const Case cases[] = {
        {R"({"format":"mp4","byte_size":1234})", {S::Present, "mp4", 1234}},
        {R"({"format":7,"byte_size":"12"})", {S::Present, std::nullopt, std::nullopt}},
        {R"({})", {S::Present, std::nullopt, std::nullopt}},
        {R"({"byte_size":12.0})", {S::Present, std::nullopt, std::nullopt}},
        {R"({"byte_size":99999999999999999999})", {S::Present, std::nullopt, std::nullopt}},
        {R"({"byte_size":-1})", {S::Present, std::nullopt, -1}},
        {"null", {S::NoClip, std::nullopt, std::nullopt}},
        {"true", {S::Unstated, std::nullopt, std::nullopt}},
        {R"("mp4")", {S::Unstated, std::nullopt, std::nullopt}},
        {"[1]", {S::Unstated, std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        auto song = SongItem::from_json(std::string(R"({"id":"t","clip":)") + c.clip + "}");
        ASSERT_TRUE(song) << c.clip << ": " << song.error();
        EXPECT_EQ(song->clip, c.expected) << c.clip;
    }
}

TEST(ErrorAndCreatedRecords, ReadTheirRequiredMembers) {
    auto full = ErrorBody::from_json(R"({"code":"not_found","message":"gone","reason":"deleted"})");
    ASSERT_TRUE(full);
    EXPECT_EQ(*full, (ErrorBody{"not_found", "gone", "deleted"}));
    // A null reason reads like an absent one.
    auto null_reason = ErrorBody::from_json(R"({"code":"c","message":"m","reason":null})");
    ASSERT_TRUE(null_reason);
    EXPECT_FALSE(null_reason->reason);
    EXPECT_NE(refusal<ErrorBody>(R"({"code":"c"})").find("`message`"), std::string::npos);
    // With both members missing the error names code, the first in order.
    EXPECT_NE(refusal<ErrorBody>(R"({})").find("`code`"), std::string::npos);
    auto created = Created::from_json(R"(["p1"])");
    ASSERT_TRUE(created);
    EXPECT_EQ(*created, (Created{"p1", std::nullopt}));
}

TEST(AuthTokensRecord, RefusesEveryMissingMemberInOrder) {
    // The extra member shows that unknown keys are skipped inside the nested user as well.
    const std::string user = R"("user":{"id":"a","username":"u","extra":1})";
    auto full = AuthTokensResponse::from_json(
        R"({"access_token":"x","refresh_token":"y","expires_in":-5,"device_id":"d",)" + user + "}");
    ASSERT_TRUE(full) << full.error();
    // The lifetime is not range-checked here: -5 is read as it stands.
    EXPECT_EQ(full->expires_in, -5);
    EXPECT_EQ(full->user, (AuthUserResponse{"a", "u"}));
    EXPECT_NE(refusal<AuthTokensResponse>(R"({"access_token":"x","refresh_token":"y","expires_in":1,)" + user + "}")
                  .find("`device_id`"),
              std::string::npos);
    // All members are missing, and the first one is named.
    EXPECT_NE(refusal<AuthTokensResponse>("{}").find("`access_token`"), std::string::npos);
    refusal<AuthTokensResponse>(
        R"({"access_token":"x","refresh_token":"y","expires_in":"1","device_id":"d",)" + user + "}");
    // Three of five elements: unlike the song's short form, this array has no optional tail to
    // leave out.
    EXPECT_NE(refusal<AuthTokensResponse>(R"(["x","y",1])").find("struct AuthTokensResponse with 5 elements"),
              std::string::npos);
}

TEST(SyncChangeRecord, DefaultsPayloadOriginAndTime) {
    auto bare = wire::from_json<SyncChange>(R"({"cursor":5,"entity_type":"playlist","entity_id":"p","action":"upsert"})");
    ASSERT_TRUE(bare) << bare.error();
    // An absent payload becomes JSON null, not an empty object.
    EXPECT_TRUE(bare->payload.is_null());
    EXPECT_FALSE(bare->origin_device_id);
    EXPECT_EQ(bare->changed_at, 0);
    auto four = wire::from_json<SyncChange>(R"([5,"playlist","p","upsert"])");
    ASSERT_TRUE(four);
    // The four required members as an array give the same record as the object form, defaults
    // included.
    EXPECT_EQ(*four, *bare);
    auto seven = wire::from_json<SyncChange>(R"([5,"rating","t","delete",{"a":[1,[2]]},null,77])");
    ASSERT_TRUE(seven) << seven.error();
    // The payload is kept as arbitrary JSON and written back unchanged, nested arrays included.
    EXPECT_EQ(seven->payload.dump(), R"({"a":[1,[2]]})");
    EXPECT_FALSE(seven->origin_device_id);
    EXPECT_EQ(seven->changed_at, 77);
    EXPECT_NE(refusal<SyncChange>(R"([5,"playlist","p"])").find("struct SyncChange with 7 elements"),
              std::string::npos);
    // A default covers an absent key only. Null for changed_at is refused, whereas a null origin
    // device is simply none.
    refusal<SyncChange>(R"({"cursor":5,"entity_type":"x","entity_id":"p","action":"a","changed_at":null})");
    refusal<SyncChange>(R"({"cursor":12.0,"entity_type":"x","entity_id":"p","action":"a"})");
    // This is 2^63, one more than a signed 64-bit integer holds; the value one lower is accepted
    // just below. A cursor is never rounded or wrapped.
    refusal<SyncChange>(R"({"cursor":9223372036854775808,"entity_type":"x","entity_id":"p","action":"a"})");
    EXPECT_TRUE(wire::from_json<SyncChange>(
        R"({"cursor":9223372036854775807,"entity_type":"x","entity_id":"p","action":"a"})"));
    // One bad element refuses the whole list: the first change is fine, the second lacks its
    // entity_type.
    EXPECT_NE(refusal<std::vector<SyncChange>>(R"([[1,"a","b","c"],{"cursor":2}])").find("`entity_type`"),
              std::string::npos);
}

TEST(SnapshotItems, ReadTheirShortFormsAndRefuseNullDefaults) {
    auto playlist = wire::from_json<PlaylistItem>(R"(["p1","Mix"])");
    ASSERT_TRUE(playlist) << playlist.error();
    EXPECT_EQ(*playlist, (PlaylistItem{"p1", "Mix"}));
    EXPECT_NE(refusal<PlaylistItem>(R"(["p1"])").find("struct PlaylistItem with 7 elements"), std::string::npos);
    // Both members may be left out, as the two-element form above shows, but null does not stand
    // for their defaults.
    refusal<PlaylistItem>(R"({"id":"p","name":"n","public":null})");
    refusal<PlaylistItem>(R"({"id":"p","name":"n","songs":null})");

    auto share = wire::from_json<ShareItem>(R"(["s1",null,null,["t1","t2"],-3,"http://x/s"])");
    // By position: the id, two nulls, the track ids, the visit count and the url. The later
    // members are left out.
    ASSERT_TRUE(share) << share.error();
    EXPECT_EQ(share->track_ids, (std::vector<std::string>{"t1", "t2"}));
    EXPECT_EQ(share->visit_count, -3);  // the snapshot's writer clamps it
    EXPECT_EQ(share->url, "http://x/s");
    refusal<ShareItem>(R"({"id":"s","visit_count":null})");

    auto history = wire::from_json<HistoryItem>(R"(["t1",true,10])");
    ASSERT_TRUE(history);
    EXPECT_TRUE(history->submission);
    // None of the three members has a default, so the array must be complete.
    EXPECT_NE(refusal<HistoryItem>(R"(["t1",true])").find("struct HistoryItem with 3 elements"), std::string::npos);
    refusal<HistoryItem>(R"({"track_id":"t","submission":null,"played_at":1})");
    EXPECT_NE(refusal<RatingItem>(R"(["track","t",3])").find("struct RatingItem with 4 elements"), std::string::npos);
    auto rating = wire::from_json<RatingItem>(R"(["track","t",9,1])");
    ASSERT_TRUE(rating);
    // Reading does not limit the rating; 9 passes through.
    EXPECT_EQ(rating->rating, 9);
    EXPECT_NE(refusal<StarredEntry>(R"({"entity_type":"track","entity_id":"t"})").find("`starred_at`"),
              std::string::npos);
}

TEST(SnapshotAndPage, ReadFromTheirOneRequiredKey) {
    // The cursor alone makes a valid snapshot: the lists are empty, the queue is none, and the
    // unknown key is skipped with its nested value.
    auto snapshot = SyncSnapshot::from_json(R"({"cursor":42,"extra":{"a":[1]}})");
    ASSERT_TRUE(snapshot) << snapshot.error();
    EXPECT_EQ(snapshot->cursor, 42);
    EXPECT_TRUE(snapshot->playlists.empty() && snapshot->favorites.empty() && snapshot->ratings.empty() &&
                snapshot->history.empty() && snapshot->shares.empty());
    EXPECT_FALSE(snapshot->queue);
    EXPECT_NE(refusal<SyncSnapshot>(R"({"playlists":[]})").find("missing field `cursor`"), std::string::npos);

    auto page = SyncPage::from_json(R"({"next_cursor":7})");
    ASSERT_TRUE(page) << page.error();
    EXPECT_TRUE(page->changes.empty());
    EXPECT_FALSE(page->has_more);
    EXPECT_EQ(page->next_cursor, 7);
    // A page must say where the next one starts, even if it announces more; there is no default to
    // fall back on.
    EXPECT_NE(refusal<SyncPage>(R"({"changes":[],"has_more":true})").find("missing field `next_cursor`"),
              std::string::npos);

    // Each member of a queue is optional, so an empty object is a queue with defaults. That
    // differs from a snapshot without the key, which has no queue at all.
    auto queue = wire::from_json<QueueItem>("{}");
    ASSERT_TRUE(queue) << queue.error();
    EXPECT_EQ(*queue, QueueItem{});
    EXPECT_NE(refusal<SyncChange>(R"({"cursor":1,"entity_type":"track","entity_id":"t"})").find("missing field `action`"),
              std::string::npos);
}

TEST(StatusRecords, WriteEveryKeyWithNulls) {
    // Compared as text, so the order of the keys counts as well. An unset value is written as null
    // and its key is never dropped, so a reader finds the same keys in each status.
    EXPECT_EQ(wire::to_json(RemoteAccountStatus{}),
              R"({"server_url":null,"flavour":null,"username":null,"signed_in":false,"bootstrapped":false})");
    EXPECT_EQ(wire::to_json(DetectedServer{"subsonic", std::nullopt, "0.5", false}),
              R"({"flavour":"subsonic","server_type":null,"server_version":"0.5","supports_sync":false})");
    EXPECT_EQ(wire::to_json(SyncOutcome{3, 1, 2, 40, true}),
              R"({"applied":3,"ignored":1,"pages":2,"cursor":40,"resnapshotted":true})");
}

}  // namespace
}  // namespace larkspin::remote
