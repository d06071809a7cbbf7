// The chapter and transcript looks against a migrated profile database and a
// real HTTP server on 127.0.0.1 (the channel's own feed is there, so private
// addresses are allowed).
#include "app/podcast/chapter_lookup.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "app/podcast/fetch_fetcher.hpp"
#include "app/podcast/store.hpp"
#include "app/podcast/transcript_lookup.hpp"
#include "core/podcast/feed/feed_keys.hpp"
#include "support/active_profile.hpp"
#include "support/http_peers.hpp"

namespace larkspin::podcast {
namespace {

namespace fs = std::filesystem;

// Looks up chapters and transcripts of stored episodes over a real server. Tests change what a
// look meets by rewriting a served file or by switching `offline`.
class EpisodeLookTest : public test::ActiveProfileTest {
protected:
    void SetUp() override {
        ActiveProfileTest::SetUp();
        served = tmp.path() / "served";
        fs::create_directories(served);
        // The chapters are out of order on purpose, B at 30 seconds before A at 0, so the expected
        // result also proves that they are sorted.
        write("chapters.json", R"({"version":"1.2.0","chapters":[{"startTime":30,"title":"B"},{"startTime":0,"title":"A"}]})");
        write("broken.json", "not json");
        write("t.srt", "1\n00:00:01,000 --> 00:00:02,000\nFrom SubRip\n");
        write("t.txt", "Plain words\n");
        peer = std::make_unique<test::PythonHttpPeer>(served);
        ASSERT_FALSE(peer->base().empty());
        FetcherSettings settings;
        // The fetcher asks this callback, so a test can go offline and back without building a new
        // fetcher.
        settings.is_offline = [this] { return offline.load(); };
        auto made = PodcastFetcher::create(settings);
        ASSERT_TRUE(made);
        fetcher = std::make_unique<PodcastFetcher>(std::move(*made));
        // Switches podcasts on for the profile, replacing the value if the key is already there.
        put("INSERT OR REPLACE INTO profile_setting (key, value, value_type, updated_at) VALUES "
            "('podcasts.enabled', '1', 'string', 1)");
    }

    // Replaces the file's content. The stream is a temporary, so the file is closed at the end of
    // the statement and the next request sees the full text.
    void write(const std::string& name, const std::string& text) { std::ofstream(served / name) << text; }

    db::Pool& pool() { return **state->profile_pool(); }

    // Stores the item under the one test channel and returns its row id, or 0 if no row is found.
    // The title serves as key and as search term, so titles must differ within a test.
    std::int64_t episode(feed::FeedItem item) {
        const std::string feed = peer->base() + "/feed.xml";
        auto channel = pool().with_connection([&](db::SqliteConnection& conn) {
            return store::upsert_channel(conn, keys::feed_key(feed), feed, store::ChannelFields{"Show"}, 1, 1, 1);
        });
        EXPECT_TRUE(channel);
        item.key = item.title;
        EXPECT_TRUE(pool().with_connection(
            [&](db::SqliteConnection& conn) { return store::upsert_episodes(conn, *channel, {item}, 10); }));
        std::int64_t id = 0;
        (void)pool().with_connection([&](db::SqliteConnection& conn) -> store::Result<void> {
            auto stmt = conn.bound("SELECT id FROM podcast_episode WHERE title = ?", item.title);
            if (stmt && (*stmt)->step().value_or(false)) id = (*stmt)->column_int64(0);
            return {};
        });
        return id;
    }

    // Starts an item whose audio cannot supply anything: the address answers 404 and the type
    // rules out a look into the file. What a test finds then comes from the links and lists it
    // adds.
    feed::FeedItem item(const std::string& title) {
        feed::FeedItem i;
        i.title = title;
        i.enclosure_url = peer->base() + "/status/404";
        i.enclosure_type = "audio/aac";  // no ID3 look
        return i;
    }

    // Unwraps the look's result. An error is recorded as a test failure and an empty value
    // returned, so the test goes on; tests that expect an error call episode_chapters directly.
    EpisodeChapters chapters(std::int64_t id, bool again) {
        auto got = episode_chapters(*state, *fetcher, id, again);
        EXPECT_TRUE(got) << got.error().to_string();
        return got ? *got : EpisodeChapters{};
    }
    EpisodeTranscript transcript(std::int64_t id) {
        auto got = episode_transcript(*state, *fetcher, id);
        EXPECT_TRUE(got) << got.error().to_string();
        return got ? *got : EpisodeTranscript{};
    }

    // Reads the stored cache straight from the database, without a look that could fetch or change
    // it. No value means that nothing is cached or that the row could not be read.
    std::optional<std::string> cache_of(std::int64_t id) {
        const store::Result<std::optional<store::EpisodeChaptersRow>> row = store::chapters_source(pool(), id);
        return row && *row ? (*row)->chapters_cache : std::nullopt;
    }

    fs::path served;
    std::unique_ptr<test::PythonHttpPeer> peer;
    std::unique_ptr<PodcastFetcher> fetcher;
    std::atomic<bool> offline{false};
};

TEST_F(EpisodeLookTest, AChaptersDocumentIsCachedAndFetchedAgainWhenAsked) {
    auto i = item("json");
    i.chapters_url = peer->base() + "/file/chapters.json";
    i.inline_chapters = {{5, "inline"}};
    const auto id = episode(i);
    // Start times are seconds in the document and milliseconds in the result, so 30 becomes
    // 30'000. The document wins over the inline list, as the source shows.
    const EpisodeChapters first{{{0, "A"}, {30'000, "B"}}, ChapterSource::Json, std::nullopt};
    EXPECT_EQ(chapters(id, false), first);
    EXPECT_TRUE(cache_of(id));

    // The podcast corrects its chapters: a young cache still answers without a fetch...
    write("chapters.json", R"({"version":"1.2.0","chapters":[{"startTime":0,"title":"Fixed"}]})");
    EXPECT_EQ(chapters(id, false), first);
    // ...`again` fetches the document anew and caches what it found.
    const EpisodeChapters fixed{{{0, "Fixed"}}, ChapterSource::Json, std::nullopt};
    EXPECT_EQ(chapters(id, true), fixed);
    const auto stored = cache_of(id);

    // A look that may not be made keeps the document found before.
    write("chapters.json", R"({"version":"1.2.0","chapters":[{"startTime":2,"title":"Later"}]})");
    // Moves the time of the last look back by 7 * 86'400'000 ms, which is seven days, so the
    // cached list counts as old without any waiting.
    const auto age_a_week = [&] {
        put("UPDATE podcast_episode SET chapters_checked_at = chapters_checked_at - 7 * 86400000 WHERE id = " +
            std::to_string(id));
    };
    age_a_week();
    offline = true;
    // Both looks are due, one because it is asked for and one because of the list's age, and both
    // are blocked. Only the chapters are compared; the other fields are left open.
    EXPECT_EQ(chapters(id, true).chapters, fixed.chapters);
    EXPECT_EQ(chapters(id, false).chapters, fixed.chapters);
    EXPECT_EQ(cache_of(id), stored);
    // Online again, a list more than a day old is looked up without being asked.
    offline = false;
    // Needs no `again`, so the blocked looks cannot have renewed the time of the last look;
    // otherwise the list would count as young and "Fixed" would be returned.
    EXPECT_EQ(chapters(id, false), (EpisodeChapters{{{2'000, "Later"}}, ChapterSource::Json, std::nullopt}));

    // An inline list is served while young; `again` looks for the document anew.
    write("later.json", "not json yet");  // a settled answer: the inline list is cached
    auto j = item("inline first");
    j.chapters_url = peer->base() + "/file/later.json";
    j.inline_chapters = {{5'000, "inline"}};
    const auto later = episode(j);
    const EpisodeChapters inline_list{{{5'000, "inline"}}, ChapterSource::Inline, std::nullopt};
    EXPECT_EQ(chapters(later, false), inline_list);
    write("later.json", R"({"version":"1.2.0","chapters":[{"startTime":1,"title":"Now"}]})");
    // The document can be read by now, but the cached inline list is young and is served without a
    // fetch.
    EXPECT_EQ(chapters(later, false), inline_list);
    EXPECT_EQ(chapters(later, true), (EpisodeChapters{{{1'000, "Now"}}, ChapterSource::Json, std::nullopt}));
}

TEST_F(EpisodeLookTest, BlockedOrPassingFailuresCacheNothing) {
    auto i = item("blocked");
    i.chapters_url = peer->base() + "/status/503";
    const auto id = episode(i);
    offline = true;
    // Offline comes first, then the 503 without `again`. The second answer differs, which shows
    // that the first was not kept.
    EXPECT_EQ(chapters(id, false), (EpisodeChapters{{}, std::nullopt, "offline"}));
    offline = false;
    EXPECT_EQ(chapters(id, false), (EpisodeChapters{{}, std::nullopt, "http_503"}));
    EXPECT_FALSE(cache_of(id));

    auto j = item("broken");
    j.chapters_url = peer->base() + "/file/broken.json";
    j.inline_chapters = {{7, "Kept"}};
    const auto broken = episode(j);
    // The inline list stands in for the unreadable document, and the result then names no failure.
    EXPECT_EQ(chapters(broken, false),
              (EpisodeChapters{{{7, "Kept"}}, ChapterSource::Inline, std::nullopt}));
    EXPECT_TRUE(cache_of(broken));  // a document that does not read is a settled answer
}

TEST_F(EpisodeLookTest, GoneEpisodesAndEpisodesWithoutChapters) {
    // No episode was stored under 999, so this is an error, whereas an episode that merely has no
    // chapters gives a successful, empty result.
    EXPECT_EQ(episode_chapters(*state, *fetcher, 999, false).error().to_string(), "podcast: episode_gone");
    const auto id = episode(item("plain"));
    EXPECT_EQ(chapters(id, false), EpisodeChapters{});
}

TEST_F(EpisodeLookTest, TranscriptFromTheBestLinkThenFromTheCache) {
    auto i = item("talk");
    // The plain text stands first but has no times, and the Vtt link fails. The look must prefer a
    // timed kind and move on past a failure to end at the SubRip file.
    i.transcripts = {{peer->base() + "/file/t.txt", feed::TranscriptKind::Text, std::nullopt},
                     {peer->base() + "/status/404", feed::TranscriptKind::Vtt, std::nullopt},
                     {peer->base() + "/file/t.srt", feed::TranscriptKind::Srt, std::nullopt}};
    const auto id = episode(i);
    // Called directly and not through the helper, because a failure must end the test before the
    // first line is read.
    auto got = episode_transcript(*state, *fetcher, id);
    ASSERT_TRUE(got) << got.error().to_string();
    EXPECT_TRUE(got->available);
    EXPECT_TRUE(got->timed);
    ASSERT_EQ(got->lines.size(), 1u);
    EXPECT_EQ(got->lines[0].text, "From SubRip");
    offline = true;
    EXPECT_EQ(transcript(id), *got);  // the cache, offline

    auto j = item("failing");
    // Both links fail, with 404 and then 500. The error reported is that of the first, and the
    // offline error before it is not kept.
    j.transcripts = {{peer->base() + "/status/404", feed::TranscriptKind::Srt, std::nullopt},
                     {peer->base() + "/status/500", feed::TranscriptKind::Srt, std::nullopt}};
    const auto failing = episode(j);
    EXPECT_EQ(episode_transcript(*state, *fetcher, failing).error().to_string(), "podcast: offline");
    offline = false;
    EXPECT_EQ(episode_transcript(*state, *fetcher, failing).error().to_string(), "podcast: http_404");
    // An episode without transcript links is no error; it gives the default result.
    EXPECT_EQ(transcript(episode(item("none"))), EpisodeTranscript{});
}

// The function returns false for a link that must not be fetched. That needs two things at once: a
// link usable on the web and a host in the local network.
TEST(ClassifyLink, OnlyAUsableWebLinkIntoTheLocalNetworkIsRefused) {
    struct Case {
        std::optional<std::string> link;
        bool fetched;
    };
    // Links that are not usable give true even with a private address: another scheme, a user
    // name, or too great a length. The long row has 20 characters up to the slash and 2029 more,
    // 2049 in all. Outer spaces and a fragment do not hide a local address, nor do capitals or a
    // final dot hide a local name.
    const Case cases[] = {
        {"http://192.168.1.10/c.json", false},
        {"https://box.local/c.json", false},
        {"http://nas/c.json", false},
        {"http://[fe80::1]/c.json", false},
        {"http://[::ffff:10.0.0.1]/c.json", false},
        {"http://[::]/c.json", false},
        {"http://[::1]/c.json", false},
        {"http://[fd12::5]/c.json", false},
        // Only the IPv4-mapped form is judged by the address it carries; another
        // IPv6 address outside the local blocks is public.
        {"http://[::10.0.0.1]/c.json", true},
        {"http://[2001:db8::1]/c.json", true},
        // A name is public unless it has no dot or ends in a local suffix, whatever
        // else it holds.
        {"http://feeds~show.example.org/c.json", true},
        {"http://show.example.org./c.json", true},
        {"http://show.LAN/c.json", false},
        {"http://255.255.255.255/c.json", false},
        {"http://8.8.8.8/c.json", true},
        {"http://100.64.0.1/c.json", false},
        {"http://Media.Home.Arpa./c.json", false},
        {"https://example.org/c.json", true},
        {"ftp://10.0.0.1/c.json", true},
        {"http://user@192.168.1.10/c.json", true},
        {"http://user:pw@192.168.1.10/c.json", true},
        {"", true},
        {"http://192.168.1.10/" + std::string(2049 - 20, 'a'), true},
        {"  http://10.0.0.2/c.json#x  ", false},
        {std::nullopt, true},
    };
    for (const auto& c : cases) EXPECT_EQ(classify_link(c.link), c.fetched) << c.link.value_or("(none)");
}

}  // namespace
}  // namespace larkspin::podcast
