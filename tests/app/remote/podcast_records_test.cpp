// The server's podcast answers as the podcast features read them: which array
// lengths stand, the position a short array is refused at, the failure codes
// the readers keep or replace, and the values each field refuses.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/remote/podcast_records.hpp"
#include "app/remote/podcast_requests.hpp"
#include "core/wire/codec.hpp"
#include "support/log_capture.hpp"
#include "support/read_outcome.hpp"

namespace larkspin::remote::podcasts {
namespace {

// "ok" or the reader's message without its position.
template <class T>
std::string message(const tl::expected<T, std::string>& read) {
    return read ? std::string("ok") : test::without_position(read.error());
}

// These keys are enough for a channel or an episode to be read. A test that appends one more key
// therefore knows that a refusal comes from that key.
const std::string kChannelKeys = R"("id":"c","title":"T","episode_count":3)";
const std::string kEpisodeKeys = R"("id":"e","channel_id":"c","channel_title":"T","title":"E","status":"completed")";

// `more` is pasted before the closing brace, so it must be empty or start with a comma:
// `,"episodes":[]` gives `{"id":"c","title":"T","episode_count":3,"episodes":[]}`.
std::string channel_with(const std::string& more) { return "{" + kChannelKeys + more + "}"; }
std::string episode_with(const std::string& more) { return "{" + kEpisodeKeys + more + "}"; }

TEST(ServerPodcastRecords, FailureCodesKeptOrReplaced) {
    struct Case {
        const char* error;  // the JSON value of `error`; nullptr leaves the key out
        std::optional<std::string> read_as;
    };
    // A known code stands as it came, and so does `http_` with three digits; a fourth digit, a
    // letter among them or upper case breaks the match. Other strings, the empty one included,
    // become "unavailable", so a failure with a strange code still shows as a failure. Null and a
    // missing key both mean that nothing failed.
    const Case cases[] = {
        {R"("invalid_feed")", "invalid_feed"},
        {R"("quota_exceeded")", "quota_exceeded"},
        {R"("http_404")", "http_404"},
        {R"("destination_refused")", "destination_refused"},
        {R"("not_audio")", "not_audio"},
        {R"("")", "unavailable"},
        {R"("timeout")", "unavailable"},
        {R"("HTTP_404")", "unavailable"},
        {R"("http_4040")", "unavailable"},
        {R"("http_4a4")", "unavailable"},
        {"null", std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        // The "null" row writes `,"error":null`, while nullptr adds nothing at all, so a null
        // value and an absent key are tested apart.
        const std::string key = c.error ? std::string(R"(,"error":)") + c.error : std::string();
        auto channel = ServerChannel::from_json(channel_with(key));
        // The value is read on the next line, so a refused record has to end the test here.
        ASSERT_TRUE(channel) << key << ": " << channel.error();
        EXPECT_EQ(channel->error, c.read_as) << key;
        auto episode = ServerEpisode::from_json(episode_with(key));
        ASSERT_TRUE(episode) << key << ": " << episode.error();
        EXPECT_EQ(episode->error, c.read_as) << key;
    }
    // Inside an overview and a channel's list the codes are read the same way.
    auto overview = ServerOverview::from_json(R"({"enabled":true,"can_manage":false,"channels":[)" +
                                  channel_with(R"(,"error":"x","episodes":[)" + episode_with(R"(,"error":"y")") + "]") +
                                  "]}");
    ASSERT_TRUE(overview) << overview.error();
    // Neither "x" nor "y" is a known code, so both nested readers have to replace what they were
    // given.
    EXPECT_EQ(overview->channels.at(0).error, "unavailable");
    EXPECT_EQ(overview->channels.at(0).episodes->at(0).error, "unavailable");
}

TEST(ServerPodcastRecords, EpisodeListsAndShortArrays) {
    // A missing key and a null both read as no list, while `[]` reads as a list with nothing in
    // it. The two must stay distinct because they are also written differently.
    EXPECT_FALSE(ServerChannel::from_json(channel_with(""))->episodes);
    EXPECT_FALSE(ServerChannel::from_json(channel_with(R"(,"episodes":null)"))->episodes);
    auto empty_list = ServerChannel::from_json(channel_with(R"(,"episodes":[])"));
    ASSERT_TRUE(empty_list && empty_list->episodes);
    EXPECT_TRUE(empty_list->episodes->empty());

    // Seven elements end at episode_count; the missing eighth is the episode list, which then
    // reads as absent. The count gets no range check, so -2 comes through as it is.
    auto seven = ServerChannel::from_json(R"(["c","T",null,null,null,null,-2])");
    ASSERT_TRUE(seven) << seven.error();
    EXPECT_FALSE(seven->episodes);
    EXPECT_EQ(seven->episode_count, -2);

    // All thirteen elements, in the order in which the record is written: "queued" is the ninth,
    // the null after it is the error and the closing 4 is position_ms.
    auto thirteen = ServerEpisode::from_json(R"(["e","c","T",null,"E",null,1,2,"queued",null,3,"audio/mpeg",4])");
    ASSERT_TRUE(thirteen) << thirteen.error();
    EXPECT_FALSE(thirteen->error);
    EXPECT_EQ(thirteen->status, "queued");
    EXPECT_EQ(thirteen->position_ms, 4);

    auto empty = ServerOverview::from_json(R"({"enabled":false,"can_manage":true,"channels":[]})");
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_TRUE(empty->channels.empty());
}

TEST(ServerPodcastRecords, AnOverviewReachesTheInterfaceOnlyWhileTheServersPodcastsAreOn) {
    auto& logs = test::LogCapture::instance();
    auto on = ServerOverview::from_json(R"({"enabled":true,"can_manage":false,"channels":[)" + channel_with("") + "]}");
    ASSERT_TRUE(on) << on.error();
    const auto kept = overview_or_none(*on);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->channels.size(), 1U);
    // can_manage is true and a channel is present, so `enabled` alone makes the overview go away.
    auto off = ServerOverview::from_json(R"({"enabled":false,"can_manage":true,"channels":[)" + channel_with("") + "]}");
    ASSERT_TRUE(off) << off.error();
    EXPECT_FALSE(overview_or_none(*off)) << "its channels are dropped";
    // Earlier tests may have logged this line to the same capture, so only the growth counts. The
    // count is taken after the switched-off case, which leaves the failed request as the one
    // source of the new line.
    const auto before = logs.count("podcast: no answer from the server");
    EXPECT_FALSE(overview_or_none(tl::unexpected(RemoteRequestError::passing("no answer in time"))));
    EXPECT_EQ(logs.count("podcast: no answer from the server"), before + 1);
}

TEST(ServerPodcastRecords, WrittenToTheInterfaceWithNullsAndWithoutAnAbsentList) {
    ServerChannel channel{"c", "T", std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0, std::nullopt};
    // The whole text is compared, which fixes the key order as well. Empty optional fields are
    // written as null, but an absent episode list leaves its key out.
    EXPECT_EQ(wire::to_json(channel), R"({"id":"c","title":"T","description":null,"artwork_hash":null,"error":null,)"
                                      R"("refreshed_at":null,"episode_count":0})");
    // emplace() makes the list present and empty, and the key then appears as `[]`.
    channel.episodes.emplace();
    EXPECT_EQ(wire::to_json(channel), R"({"id":"c","title":"T","description":null,"artwork_hash":null,"error":null,)"
                                      R"("refreshed_at":null,"episode_count":0,"episodes":[]})");
    // The last field is empty here too, yet position_ms is written as null: leaving the key out is
    // particular to a channel's episode list.
    const ServerEpisode unplayed{"e", "c", "T", std::nullopt, "E", std::nullopt, 5, 60'000, "completed",
                                 std::nullopt, 10, "audio/mpeg", std::nullopt};
    EXPECT_EQ(wire::to_json(unplayed),
              R"({"id":"e","channel_id":"c","channel_title":"T","artwork_hash":null,"title":"E","description":null,)"
              R"("published_at":5,"duration_ms":60000,"status":"completed","error":null,"size":10,)"
              R"("content_type":"audio/mpeg","position_ms":null})");
    EXPECT_EQ(wire::to_json(ServerOverview{true, true, {}}), R"({"enabled":true,"can_manage":true,"channels":[]})");
}

TEST(ServerPodcastRecords, WhatEachRecordRefuses) {
    struct Case {
        std::function<std::string(const std::string&)> read;
        std::string text;
        // A prefix of the expected message, or "ok" where the record must be read.
        std::string want;
    };
    const auto overview = [](const std::string& t) { return message(ServerOverview::from_json(t)); };
    const auto channel = [](const std::string& t) { return message(ServerChannel::from_json(t)); };
    const auto episode = [](const std::string& t) { return message(ServerEpisode::from_json(t)); };
    // The number in "invalid length" is the index, from 0, of the first missing element the array
    // cannot do without. Four channel elements lack index 4, the error, which may be missing, so
    // the refusal names 5, refreshed_at. Nine episode elements likewise pass over the error at 9
    // and stop at 10, size. An object may omit refreshed_at or size; an array may not.
    const Case cases[] = {
        {overview, R"({"enabled":true,"can_manage":true})", "missing field `channels`"},
        {overview, R"({"enabled":true,"can_manage":true,"channels":null})", "invalid type: null, expected a sequence"},
        {overview, "{}", "missing field `enabled`"},
        {overview, "[true,false]", "invalid length 2, expected struct ServerOverview with 3 elements"},
        {overview, R"("x")", "invalid type: string \"x\", expected struct ServerOverview"},
        {overview, R"({"enabled":1,"can_manage":true,"channels":[]})", "invalid type: integer `1`, expected a boolean"},
        // A channel array may stop after its count, an episode array nowhere.
        {channel, R"(["c","T",null,null])", "invalid length 5, expected struct ServerChannel with 8 elements"},
        {channel, R"(["c","T",null,null,null,null])", "invalid length 6, expected struct ServerChannel with 8 elements"},
        {episode, R"(["e","c","T",null,"E",null,1,2,"completed"])",
         "invalid length 10, expected struct ServerEpisode with 13 elements"},
        {channel, R"({"title":"T"})", "missing field `id`"},
        {channel, R"({"id":"c","title":"T"})", "missing field `episode_count`"},
        {episode, R"({"id":"e","channel_id":"c","channel_title":"T","title":"E"})", "missing field `status`"},
        {episode, R"({"id":"e","title":"E","status":"completed"})", "missing field `channel_id`"},
        {episode, episode_with(R"(,"error":404)"), "invalid type: integer `404`, expected a string"},
        {episode, "7", "invalid type: integer `7`, expected struct ServerEpisode"},
        {channel, R"({"id":"c","title":"T","episode_count":3.5})", "invalid type: floating point `3.5`, expected i64"},
        {channel, R"({"id":"c","title":"T","episode_count":"3"})", "invalid type: string \"3\", expected i64"},
        {channel, R"({"id":"c","title":"T","episode_count":1e2})", "invalid type: floating point"},
        {channel, R"({"id":"c","title":"T","episode_count":9223372036854775808})", "invalid value"},
        {channel, channel_with(R"(,"refreshed_at":"1")"), "invalid type: string \"1\", expected i64"},
        {channel, channel_with(R"(,"unknown":[1,{"a":2}])"), "ok"},
    };
    // Among the number cases, 1e2 is refused although it equals 100, because its notation makes it
    // floating point, and 9223372036854775808 is one more than an i64 can hold. An unknown key is
    // passed over together with its nested value.
    for (const auto& c : cases) {
        const std::string got = c.read(c.text);
        // Comparing the start only lets a row such as "invalid value" leave the rest of the
        // message open.
        EXPECT_TRUE(got.starts_with(c.want)) << c.text << " gave: " << got;
    }
}

}  // namespace
}  // namespace larkspin::remote::podcasts
