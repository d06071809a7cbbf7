// The podcast store on a migrated profile database: settings parsing, the
// channel upsert and its blanked-address restore, the episode upsert's cache
// rules, the trim, and the listen-next pick.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "app/podcast/store.hpp"
#include "core/podcast/feed/feed_keys.hpp"
#include "support/active_profile.hpp"

namespace larkspin::podcast::store {
namespace {

// Runs the store functions against the profile database that ActiveProfileTest opens. channel()
// and episodes() write through the store's own upserts, while put(), set() and count() go straight
// to SQL, so a test can create a state or check a column without leaning on the function it tests.
// Most tests subscribe first, since an episode needs its channel's id, then alter rows by SQL and
// call the store again. Fixed small numbers stand in for times, which keeps the results
// independent of the clock.
class PodcastStoreTest : public test::ActiveProfileTest {
protected:
    // Neither dereference is checked, so this needs the active profile that the base fixture sets
    // up.
    db::Pool& pool() { return **state->profile_pool(); }

    // Replacing the row lets one test set the same key many times. The type is 'string' even for
    // numbers, so the readers under test have to parse the text themselves.
    void set(std::string_view key, std::string_view value) {
        put("INSERT OR REPLACE INTO profile_setting (key, value, value_type, updated_at) VALUES (?, ?, 'string', 1)",
            key, value);
    }

    // The key is derived from the address, so a second call with the same address meets the same
    // row and returns the same id.
    std::int64_t channel(std::string_view url, std::string_view title = "Show") {
        auto id = pool().with_connection([&](db::SqliteConnection& conn) {
            return upsert_channel(conn, keys::feed_key(url), url, ChannelFields{std::string(title)}, 10, 10, 10);
        });
        // A fatal ASSERT cannot be used in a function that returns a value, so a failure is noted
        // here and the test goes on with id 0.
        EXPECT_TRUE(id) << id.error().message;
        return id ? *id : 0;
    }

    // Hands back the store's result unopened, so callers assert on it. On success the value is the
    // number of episodes the trim removed.
    Result<std::int64_t> episodes(std::int64_t channel_id, const std::vector<feed::FeedItem>& items,
                                  std::int64_t now = 100) {
        return pool().with_connection(
            [&](db::SqliteConnection& conn) { return upsert_episodes(conn, channel_id, items, now); });
    }

    // Reads the first column of the first row, so it serves for ids as well as counts. It stays -1
    // when the statement fails or gives no row, which a true count of 0 cannot be confused with.
    std::int64_t count(std::string_view sql) {
        std::int64_t n = -1;
        (void)pool().with_connection([&](db::SqliteConnection& conn) -> Result<void> {
            auto stmt = conn.bound(sql);
            if (stmt && (*stmt)->step().value_or(false)) n = (*stmt)->column_int64(0);
            return {};
        });
        return n;
    }
};

// The key reappears in the title and the audio address, so item("old") can later be found in SQL
// as 'Episode old'.
feed::FeedItem item(std::string key, std::optional<std::int64_t> published = std::nullopt) {
    feed::FeedItem i;
    i.key = std::move(key);
    i.title = "Episode " + i.key;
    i.enclosure_url = "https://cdn.example.com/" + i.key + ".mp3";
    i.enclosure_type = "audio/mpeg";
    i.published_at = published;
    return i;
}

TEST_F(PodcastStoreTest, SettingsReadStrictlyAndFallBack) {
    struct Case {
        const char* enabled;
        bool on;
    };
    // Only the exact texts "1" and "true" switch podcasts on; case and surrounding blanks are not
    // forgiven.
    for (const Case c : {Case{"1", true}, Case{"true", true}, Case{"TRUE", false}, Case{"yes", false},
                         Case{" 1", false}}) {
        set("podcasts.enabled", c.enabled);
        EXPECT_EQ(podcasts_enabled(pool()).value(), c.on) << c.enabled;
    }
    EXPECT_EQ(kDefaultDownloadQuota, 10737418240ULL);
    EXPECT_EQ(quota_from_text(std::nullopt), kDefaultDownloadQuota);
    // Zero, negative, fractional, padded and empty texts give the default quota, not an error or a
    // quota of nothing.
    for (const char* bad : {"0", "-1", "abc", "1.5", "", "+", " 3"})
        EXPECT_EQ(quota_from_text(std::string(bad)), 10737418240ULL) << bad;
    // A leading plus is accepted: 3 times 2^30 is 3221225472.
    EXPECT_EQ(quota_from_text(std::string("+3")), 3221225472ULL);
    // 17179869184 is 2^34, and times 2^30 that makes 2^64, one more than 64 bits hold. The result
    // stops at the maximum; wrapping would give a quota of 0.
    EXPECT_EQ(quota_from_text(std::string("17179869184")), 18446744073709551615ULL);
    set("podcasts.download_quota_gb", "2");
    EXPECT_EQ(download_quota_bytes(pool()).value(), 2ULL << 30);

    // No row, unreadable text and a time still in the future all read as "never checked", an empty
    // optional and not an error.
    EXPECT_FALSE(since_last_check(pool()).value());
    set("podcasts.last_check_at", "abc");
    EXPECT_FALSE(since_last_check(pool()).value());
    set("podcasts.last_check_at", "99999999999999");
    EXPECT_FALSE(since_last_check(pool()).value());
    set("podcasts.last_check_at", "+1000");
    EXPECT_TRUE(since_last_check(pool()).value());
    set("podcasts.last_check_at", "-9223372036854775808");
    // Subtracting the smallest 64-bit number from the present time would overflow, so the elapsed
    // time is capped at the largest one.
    EXPECT_EQ(since_last_check(pool()).value(), std::numeric_limits<std::int64_t>::max());
    ASSERT_TRUE(record_check_time(pool()));
    auto since = since_last_check(pool()).value();
    ASSERT_TRUE(since);
    // The times are in milliseconds, which leaves a slow run a full minute between the write and
    // the read.
    EXPECT_LT(*since, 60000);
    // The value column holds text, so it is cast before being compared with updated_at; both must
    // carry the same moment.
    EXPECT_EQ(count("SELECT COUNT(*) FROM profile_setting WHERE key = 'podcasts.last_check_at' AND "
                    "value_type = 'int' AND updated_at = CAST(value AS INTEGER)"),
              1);
}

TEST_F(PodcastStoreTest, ResubscribingToABlankedChannelKeepsItsState) {
    const std::int64_t id = channel("https://example.com/feed.xml");
    ASSERT_TRUE(episodes(id, {item("a", 1000)}));
    // Blanking the address leaves feed_key alone, and that key is how the row is found again. The
    // speed and picture hash are set to see whether they outlive the upsert.
    put("UPDATE podcast_channel SET feed_url = NULL, playback_speed = 1.5, artwork_hash = 'h'");
    put("UPDATE podcast_episode SET position_ms = 42000");
    auto found = channel_by_key(pool(), keys::feed_key("https://example.com/feed.xml")).value();
    ASSERT_TRUE(found);
    EXPECT_FALSE(found->has_feed_address);

    // The same id shows that the row was updated in place. The title comes from the new call,
    // while speed and picture hash stay as they were.
    EXPECT_EQ(channel("https://example.com/feed.xml", "Renamed"), id);
    // The item's key matches the stored episode, so the count stays at 1 and the listening
    // position survives.
    ASSERT_TRUE(episodes(id, {item("a", 1000)}));
    auto summary = channel_summary(pool(), id).value();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->title, "Renamed");
    EXPECT_TRUE(summary->has_feed_address);
    EXPECT_EQ(summary->playback_speed, 1.5);
    EXPECT_EQ(summary->artwork_hash, "h");
    EXPECT_EQ(summary->created_at, 10);
    EXPECT_EQ(summary->episode_count, 1);
    const std::vector<PodcastEpisodeDto> listed = list_episodes(pool(), id, 10, 0).value();
    EXPECT_EQ(listed.at(0).position_ms, 42000);
}

TEST_F(PodcastStoreTest, RefreshKeepsCachesOnlyWhileTheirSourceIsUnchanged) {
    const std::int64_t id = channel("https://example.com/feed.xml");
    auto first = item("a", 1000);
    first.chapters_url = "https://example.com/ch.json";
    first.transcripts = {feed::TranscriptRef{"https://example.com/t.vtt", feed::TranscriptKind::Vtt, "en"}};
    ASSERT_TRUE(episodes(id, {first}));
    // Fills both caches and their check times by hand, as though chapters and transcript had been
    // fetched.
    put("UPDATE podcast_episode SET chapters_cache = '[]', chapters_checked_at = 5, transcript_cache = 'x',"
        " transcript_kind = 'vtt', transcript_checked_at = 5");

    // A new title does not touch the address of either source, so both caches must stay.
    first.title = "New title";
    ASSERT_TRUE(episodes(id, {first}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM podcast_episode WHERE chapters_cache = '[]' AND transcript_cache = 'x'"
                    " AND title = 'New title'"),
              1);

    // Moved audio drops the chapters cache together with its check time, even though chapters_url
    // is the same. The transcript keeps its cache.
    first.enclosure_url = "https://cdn.example.com/moved.mp3";
    ASSERT_TRUE(episodes(id, {first}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM podcast_episode WHERE chapters_cache IS NULL AND chapters_checked_at IS "
                    "NULL AND transcript_cache = 'x'"),
              1);

    // A deleted episode that the feed still lists is left wholly alone: it keeps the old title and
    // its deletion mark, so a refresh cannot bring it back.
    put("UPDATE podcast_episode SET deleted_at = 7");
    first.title = "Back again";
    ASSERT_TRUE(episodes(id, {first}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM podcast_episode WHERE title = 'New title' AND deleted_at = 7"), 1);
    EXPECT_TRUE(list_episodes(pool(), id, 10, 0).value().empty());
}

TEST_F(PodcastStoreTest, TrimKeepsTouchedEpisodesBeyondTheLimit) {
    const std::int64_t id = channel("https://example.com/feed.xml");
    std::vector<feed::FeedItem> items;
    // Publication times rise with the index, so the order in the vector is also the order of age.
    for (int i = 0; i < 2500; ++i) items.push_back(item("k" + std::to_string(i), 1'000'000 + i));
    // The first 500 are the oldest; ten of them are touched before the next refresh trims.
    ASSERT_TRUE(episodes(id, std::vector<feed::FeedItem>(items.begin(), items.begin() + 500)));
    put("UPDATE podcast_episode SET position_ms = 1 WHERE id IN (SELECT id FROM podcast_episode LIMIT 5)");
    // Choosing among rows with position 0 keeps these five apart from the five above, which makes
    // ten touched episodes in all.
    put("UPDATE podcast_episode SET download_file = '1.mp3', download_size = 3"
        " WHERE id IN (SELECT id FROM podcast_episode WHERE position_ms = 0 LIMIT 5)");
    auto trimmed = episodes(id, std::vector<feed::FeedItem>(items.begin() + 500, items.end()));
    ASSERT_TRUE(trimmed) << trimmed.error().message;
    // The second batch brings the total to 2500. The newest 2000 stay, and of the 500 older ones
    // the ten touched are spared, so 490 go.
    EXPECT_EQ(*trimmed, 490);
    ASSERT_EQ(kEpisodeKeepLimit, 2000);
    // Touched episodes are kept on top of the limit and take no place from newer ones: 2000 + 10.
    EXPECT_EQ(count("SELECT COUNT(*) FROM podcast_episode"), kEpisodeKeepLimit + 10);
    // Five downloads of 3 bytes each; with no channel given, the sum covers the whole profile.
    EXPECT_EQ(downloaded_bytes(pool(), std::nullopt).value(), 15U);
}

TEST_F(PodcastStoreTest, ToListenPrefersTheEpisodeInProgressAndSkipsUnplayable) {
    const std::int64_t a = channel("https://a.example.com/feed", "A");
    const std::int64_t b = channel("https://b.example.com/feed", "B");
    ASSERT_TRUE(episodes(a, {item("new", 3000), item("old", 1000)}));
    auto silent = item("silent", 5000);
    ASSERT_TRUE(episodes(b, {silent}));
    // Without an audio address the newest episode of all cannot be played, so channel B offers no
    // pick.
    put("UPDATE podcast_episode SET enclosure_url = NULL WHERE channel_id = ?", b);
    put("UPDATE podcast_episode SET position_ms = 500, last_opened_at = 9 WHERE title = 'Episode old'");
    auto picks = to_listen(pool()).value();
    // Channel A has two playable episodes but gives one pick, and the started one wins over the
    // newer one.
    ASSERT_EQ(picks.size(), 1U);
    EXPECT_EQ(picks[0].title, "Episode old");

    auto episode_id = picks[0].id;
    // The inner value tells whether this call turned the episode to played. The second call
    // answers false and leaves played_at at 50; an unknown id gives an empty optional.
    EXPECT_EQ(write_position(pool(), episode_id, 0, true, 50).value(), std::optional<bool>(true));
    EXPECT_EQ(write_position(pool(), episode_id, 0, true, 60).value(), std::optional<bool>(false));
    EXPECT_EQ(episode_summary(pool(), episode_id).value()->played_at, 50);
    EXPECT_EQ(write_position(pool(), 999999, 0, true, 60).value(), std::nullopt);
    // Once played, the old episode drops out and the next one of its channel takes its place.
    EXPECT_EQ(to_listen(pool()).value().at(0).title, "Episode new");
}

TEST_F(PodcastStoreTest, AnEpisodeCountsAsFinishedWhenPlayedOrDeleted) {
    const std::int64_t a = channel("https://a.example.com/feed");
    ASSERT_TRUE(episodes(a, {item("fresh", 1), item("played", 2), item("deleted", 3)}));
    put("UPDATE podcast_episode SET played_at = 5 WHERE title = 'Episode played'");
    put("UPDATE podcast_episode SET deleted_at = 5 WHERE title = 'Episode deleted'");
    // Pastes the title into the SQL, which works because the titles used here contain no quotes.
    const auto id_of = [&](std::string_view title) {
        return count("SELECT id FROM podcast_episode WHERE title = 'Episode " + std::string(title) + "'");
    };
    EXPECT_EQ(episode_finished_or_deleted(pool(), id_of("fresh")).value(), std::optional<bool>(false));
    EXPECT_EQ(episode_finished_or_deleted(pool(), id_of("played")).value(), std::optional<bool>(true));
    EXPECT_EQ(episode_finished_or_deleted(pool(), id_of("deleted")).value(), std::optional<bool>(true));
    // An unknown id is neither finished nor unfinished, so the answer is empty and not false.
    EXPECT_EQ(episode_finished_or_deleted(pool(), 999999).value(), std::nullopt);
}

TEST_F(PodcastStoreTest, ARemovedEpisodeHasNoDownloadOrTranscriptSource) {
    const std::int64_t a = channel("https://a.example.com/feed");
    ASSERT_TRUE(episodes(a, {item("kept", 1), item("removed", 2)}));
    put("UPDATE podcast_episode SET deleted_at = 5 WHERE title = 'Episode removed'");
    const std::int64_t kept = count("SELECT id FROM podcast_episode WHERE title = 'Episode kept'");
    const std::int64_t removed = count("SELECT id FROM podcast_episode WHERE title = 'Episode removed'");

    const Result<std::optional<EpisodeDownloadRow>> download = download_source(pool(), kept);
    // The first test asks whether the read succeeded, the second whether it found a row.
    ASSERT_TRUE(download && *download);
    EXPECT_EQ((*download)->channel_id, a);
    EXPECT_EQ((*download)->title, "Episode kept");
    EXPECT_EQ((*download)->enclosure_url, std::optional<std::string>("https://cdn.example.com/kept.mp3"));
    // The feed address belongs to the channel, so the row joins data of both tables.
    EXPECT_EQ((*download)->feed_url, std::optional<std::string>("https://a.example.com/feed"));
    EXPECT_EQ((*download)->download_file, std::nullopt);
    const Result<std::optional<EpisodeTranscriptRow>> transcript = transcript_source(pool(), kept);
    ASSERT_TRUE(transcript && *transcript);
    EXPECT_EQ((*transcript)->feed_url, std::optional<std::string>("https://a.example.com/feed"));
    EXPECT_EQ((*transcript)->transcript_cache, std::nullopt);

    // The row is still in the table, but its deletion mark makes both reads answer as if there
    // were none, without an error.
    EXPECT_EQ(download_source(pool(), removed).value(), std::nullopt);
    EXPECT_EQ(transcript_source(pool(), removed).value(), std::nullopt);
}

TEST_F(PodcastStoreTest, AStoredSiteAddressOrFileNameOfAnotherTypeFailsTheRead) {
    const std::int64_t a = channel("https://a.example.com/feed");
    ASSERT_TRUE(episodes(a, {item("one", 1)}));
    const std::int64_t one = count("SELECT id FROM podcast_episode WHERE title = 'Episode one'");
    // The outer optional says that the row exists, the inner one that its column is NULL. A
    // missing row empties the outer one, so callers can tell the two apart.
    const std::optional<std::optional<std::string>> present_but_none{std::optional<std::string>{}};
    EXPECT_EQ(channel_site_url(pool(), a).value(), present_but_none);
    EXPECT_EQ(download_file_name(pool(), one).value(), present_but_none);
    EXPECT_EQ(channel_site_url(pool(), a + 100).value(), std::nullopt);
    // An X'' literal is a blob, not text. The read has to fail, since an empty answer would look
    // like a column that was never set.
    put("UPDATE podcast_channel SET site_url = X'2f2e2e' WHERE id = ?", a);
    put("UPDATE podcast_episode SET download_file = X'2f2e2e' WHERE id = ?", one);
    EXPECT_FALSE(channel_site_url(pool(), a));
    EXPECT_FALSE(download_file_name(pool(), one));
}

TEST_F(PodcastStoreTest, FeedMoveNeverTakesAnotherChannelsKey) {
    const std::int64_t a = channel("https://a.example.com/feed");
    // The id is not needed; this channel is there only to occupy its key.
    channel("https://b.example.com/feed");
    // The value is the number of channels changed. With the key taken it is 0 and not an error, so
    // a caller must look at it to know whether the move happened.
    EXPECT_EQ(move_feed(pool(), a, keys::feed_key("https://b.example.com/feed"), "https://b.example.com/feed", 5)
                  .value(),
              0);
    EXPECT_EQ(move_feed(pool(), a, keys::feed_key("https://c.example.com/feed"), "https://c.example.com/feed", 5)
                  .value(),
              1);
    EXPECT_EQ(channel_for_refresh(pool(), a).value()->feed_url, "https://c.example.com/feed");
}

}  // namespace
}  // namespace larkspin::podcast::store
