// Subscribing and refreshing against nginx on 127.0.0.1 under a public name:
// the channel, its episodes and picture are stored; an unchanged feed costs a
// 304; a moved feed (301 or announced), a 404 and an HTML page end as they
// should; a second pass while one runs is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "app/podcast/refresh_channels.hpp"
#include "app/podcast/refresh_pass.hpp"
#include "app/podcast/store.hpp"
#include "app/podcast/subscribe_feeds.hpp"
#include "core/base/clock.hpp"
#include "core/db/busy_budget.hpp"
#include "core/db/transaction.hpp"
#include "core/hash/blake3.hpp"
#include "core/podcast/feed/feed_keys.hpp"
#include "core/wire/codec.hpp"
#include "platform/framework/event_bus.hpp"
#include "support/active_profile.hpp"
#include "support/http_peers.hpp"
#include "support/locked_until_second_pause.hpp"
#include "support/log_capture.hpp"
#include "support/png_fixture.hpp"
#include "support/task_events.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::podcast {
namespace {

// Builds a feed whose picture and audio addresses are relative to the host, so the same text works
// under any port. The second item lacks a date and an audio type, which covers sparse entries, and
// extra lands among the channel's own elements, before the items.
std::string feed_text(std::string_view title, std::string_view extra = "") {
    return "<?xml version=\"1.0\"?><rss xmlns:itunes=\"http://www.itunes.com/dtds/podcast-1.0.dtd\"><channel><title>" +
           std::string(title) + "</title><itunes:image href=\"/cover.png\"/>" + std::string(extra) +
           "<item><guid>a</guid><title>One</title><pubDate>Mon, 02 Jan 2006 15:04:05 GMT</pubDate>"
           "<enclosure url=\"/a.mp3\" type=\"audio/mpeg\"/></item>"
           "<item><guid>b</guid><title>Two</title><enclosure url=\"/b.mp3\"/></item></channel></rss>";
}

// The span only points into the text, so the string must outlive its use.
std::span<const std::uint8_t> as_bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(PodcastRunResults, WriteEveryKeyInOrder) {
    // Whole strings are compared, so a missing, renamed or reordered key fails the test.
    EXPECT_EQ(wire::to_json(PodcastRefreshResult{PodcastRefreshOutcome::AlreadyRunning, 0, 0, 0}),
              R"({"outcome":"already_running","refreshed":0,"unchanged":0,"failed":0})");
    // Nothing failed: "failed" is an empty array, not null.
    EXPECT_EQ(wire::to_json(OpmlImportResult{PodcastRefreshOutcome::Done, 2, 1, {}, 3}),
              R"({"outcome":"done","added":2,"already":1,"failed":[],"total":3})");
    // An entry without a title keeps its key and writes null.
    EXPECT_EQ(wire::to_json(OpmlImportResult{PodcastRefreshOutcome::Cancelled, 0, 0, {{std::nullopt, "http_404"}}, 4}),
              R"({"outcome":"cancelled","added":0,"already":0,"failed":[{"title":null,"code":"http_404"}],"total":4})");
}

TEST(PodcastFeedParseOffThread, NoFeedIsInvalidFeedAndAFeedResolvesAgainstTheAddress) {
    auto parsed = refresh::parse_off_thread(feed_text("Show"), "https://feeds.example.com/show/feed.xml");
    ASSERT_TRUE(parsed) << parsed.error().to_string();
    EXPECT_EQ(parsed->title, "Show");
    ASSERT_EQ(parsed->items.size(), 2U);
    // The address begins with a slash, so it replaces the whole path: /show/ is gone from the
    // result.
    EXPECT_EQ(parsed->items[0].enclosure_url, "https://feeds.example.com/a.mp3");

    // A web page, plain text and an empty body all end in the same error code.
    for (const char* body : {"<html><body>Not a feed</body></html>", "not xml at all", ""}) {
        SCOPED_TRACE(body);
        auto none = refresh::parse_off_thread(body, "https://feeds.example.com/feed.xml");
        ASSERT_FALSE(none);
        EXPECT_EQ(none.error().to_string(), "podcast: invalid_feed");
    }
}

TEST(PodcastChannelPicture, OnlyAUsableImageIsStoredUnderItsHash) {
    test::TempDir artwork;
    auto& logs = test::LogCapture::instance();
    const std::string refusal = "podcast artwork refused: not a usable image";
    const std::string png = test::solid_png(64, 48, {10, 20, 30, 255});
    const auto hash = refresh::store_artwork(as_bytes(png), artwork.path(), 7);
    ASSERT_TRUE(hash);
    // The name is the hash of the bytes that came in, not of the file written, which is stored as
    // .jpg although a PNG arrived.
    EXPECT_EQ(*hash, blake3::hex(blake3::hash(png)));
    EXPECT_TRUE(std::filesystem::exists(artwork.path() / (*hash + ".jpg")));

    // The length is given for the TIFF because its bytes include zeros, and a plain literal would
    // end at the first one. The wide PNG has nothing but a header, so it has to be refused without
    // pixels to decode.
    const std::pair<std::string, const char*> refused[] = {
        {test::png_header_only(9000, 10), "a PNG 9000 pixels wide"},
        {std::string("II*\0\x08\0\0\0\0\0", 10), "a TIFF"},
        {"", "no bytes"},
    };
    for (const auto& [bytes, what] : refused) {
        SCOPED_TRACE(what);
        // The log capture is shared by the process, so only the difference from the count before
        // means anything.
        const auto before = logs.count(refusal);
        EXPECT_FALSE(refresh::store_artwork(as_bytes(bytes), artwork.path(), 7));
        EXPECT_EQ(logs.count(refusal), before + 1);
    }
    // The one file is the good picture; the refused ones left nothing behind, not even a partial
    // file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(artwork.path()), std::filesystem::directory_iterator()),
              1);
}

// Serves a folder of feeds through a local nginx and gives both entry points what they need:
// refresh:: functions take the ready context, while schedule:: passes take app, state and
// settings. Tests change what a feed answers by rewriting or removing files in the folder between
// calls.
class PodcastSubscribeTest : public test::ActiveProfileTest {
protected:
    void SetUp() override {
        // The base comes first, since tmp, state and profile_id are used below.
        ActiveProfileTest::SetUp();
        site = tmp.path() / "site";
        std::filesystem::create_directories(site);
        write("feed.xml", feed_text("Show"));
        write("new.xml", feed_text("Moved show"));
        write("announces.xml", feed_text("Old home", "<itunes:new-feed-url>/new.xml</itunes:new-feed-url>"));
        write("page.html", "<html><body>Not a feed</body></html>");
        write("cover.png", test::solid_png(64, 64, {10, 20, 30, 255}));
        test::NginxConfOptions options;
        // There is no old.xml on disk; this rule alone answers for it.
        options.server_lines = "    location = /old.xml { return 301 /new.xml; }\n";
        nginx = std::make_unique<test::NginxPeer>(site, tmp.path() / "nginx", options);
        // Port 0 means that nginx did not start. The fatal check ends the setup, and gtest then
        // skips the test body.
        ASSERT_NE(nginx->port(), 0) << nginx->failure();
        settings.is_offline = [] { return false; };
        settings.allow_loopback = true;
        // Maps host and port to an address. The port is known only once nginx runs, so this must
        // follow its start.
        settings.resolve = {"feeds.example.com:" + std::to_string(nginx->port()) + ":127.0.0.1"};
        auto fetcher_made = PodcastFetcher::create(settings);
        ASSERT_TRUE(fetcher_made);
        fetcher = std::make_unique<PodcastFetcher>(std::move(*fetcher_made));
        app.events = framework::EventBus::create();
        listening = app.events->listen(std::string(kUpdatedEvent), [this](const framework::Event& e) {
            // The lock lets the bus deliver from a thread other than the one running the test.
            std::lock_guard lock(mutex);
            events.push_back(e.payload_json);
        });
        // Without this row a refresh pass answers Disabled and an import fails.
        put("INSERT INTO profile_setting (key, value, value_type, updated_at) VALUES ('podcasts.enabled', 'true', "
            "'string', 1)");
        // The context holds a bare pointer to the fetcher, so the fetcher must stay alive as long
        // as the context is used.
        context = RefreshContext{app, state, profile_id, fetcher.get(), nullptr, tmp.path() / "artwork"};
        std::filesystem::create_directories(context.artwork_dir);
    }

    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the next request. An existing file is overwritten.
    void write(const std::string& name, const std::string& body) { std::ofstream(site / name) << body; }
    std::string url(std::string_view path) const {
        return "http://feeds.example.com:" + std::to_string(nginx->port()) + std::string(path);
    }
    db::Pool& pool() { return **state->profile_pool(); }

    std::filesystem::path site;
    std::unique_ptr<test::NginxPeer> nginx;
    FetcherSettings settings;
    std::unique_ptr<PodcastFetcher> fetcher;
    framework::AppHandle app;
    framework::Subscription listening;
    // Guards events, which the listener fills.
    std::mutex mutex;
    std::vector<std::string> events;
    RefreshContext context;
};

TEST_F(PodcastSubscribeTest, SubscribeStoresChannelEpisodesAndPicture) {
    auto done = refresh::subscribe(context, url("/feed.xml"));
    ASSERT_TRUE(done) << done.error().to_string();
    EXPECT_FALSE(done->already);
    auto channel = store::channel_summary(pool(), done->channel_id).value();
    ASSERT_TRUE(channel);
    EXPECT_EQ(channel->title, "Show");
    EXPECT_EQ(channel->episode_count, 2);
    ASSERT_TRUE(channel->artwork_hash);
    EXPECT_TRUE(std::filesystem::exists(context.artwork_dir / (*channel->artwork_hash + ".jpg")));
    EXPECT_TRUE(store::channel_by_key(pool(), keys::feed_key(url("/feed.xml"))).value());

    // The part after # does not count towards the key, so this is the feed already followed.
    auto again = refresh::subscribe(context, url("/feed.xml#x"));
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->already);
    EXPECT_EQ(again->channel_id, done->channel_id);

    // The page is fetched and then fails to parse, while the ftp address below is refused for its
    // scheme. The two cases need different codes.
    auto not_feed = refresh::subscribe(context, url("/page.html"));
    ASSERT_FALSE(not_feed);
    EXPECT_EQ(not_feed.error().to_string(), "podcast: invalid_feed");
    auto refused = refresh::subscribe(context, "ftp://feeds.example.com/feed.xml");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string(), "podcast: address_refused");
}

// An address that moved onto a followed feed writes nothing; a row restored
// from an archive, its address blanked, is taken up again with its episodes'
// listening state.
TEST_F(PodcastSubscribeTest, AFollowedFeedIsKeptAndARestoredRowIsTakenUpAgain) {
    const auto followed = refresh::subscribe(context, url("/new.xml"));
    ASSERT_TRUE(followed) << followed.error().to_string();
    // Whether a feed is followed is decided by the address the redirect ends at, not by the one
    // typed in.
    const auto moved = refresh::subscribe(context, url("/old.xml"));  // 301 to new.xml
    ASSERT_TRUE(moved) << moved.error().to_string();
    EXPECT_TRUE(moved->already);
    EXPECT_EQ(moved->channel_id, followed->channel_id);
    // Stays -1 if the statement fails, so a broken query cannot pass for an empty table.
    const auto count = [&](const std::string& sql) {
        std::int64_t n = -1;
        (void)pool().with_connection([&](db::SqliteConnection& conn) -> store::Result<void> {
            auto stmt = conn.bound(sql);
            if (stmt && (*stmt)->step().value_or(false)) n = (*stmt)->column_int64(0);
            return {};
        });
        return n;
    };
    EXPECT_EQ(count("SELECT COUNT(*) FROM podcast_channel"), 1);

    put("UPDATE podcast_episode SET position_ms = 1234, played_at = 99 WHERE channel_id = ?", followed->channel_id);
    // Blanks the address and both validators but leaves feed_key, by which the row is found again.
    put("UPDATE podcast_channel SET feed_url = NULL, etag = NULL, last_modified = NULL WHERE id = ?",
        followed->channel_id);
    const auto again = refresh::subscribe(context, url("/new.xml"));
    ASSERT_TRUE(again) << again.error().to_string();
    // A row without an address does not count as followed, so the subscription is reported as new
    // even though it reuses the old id.
    EXPECT_FALSE(again->already);
    EXPECT_EQ(again->channel_id, followed->channel_id);
    EXPECT_EQ(store::channel_for_refresh(pool(), again->channel_id).value()->feed_url, url("/new.xml"));
    // Both episodes of the feed still carry the position and played time set above.
    EXPECT_EQ(count("SELECT COUNT(*) FROM podcast_episode WHERE position_ms = 1234 AND played_at = 99"), 2);
}

TEST_F(PodcastSubscribeTest, RefreshFollowsMovesAndRecordsFailures) {
    const auto feed = refresh::subscribe(context, url("/feed.xml")).value().channel_id;
    const auto old = refresh::subscribe(context, url("/old.xml")).value().channel_id;  // stored at new.xml already
    // The old channel now asks at old.xml, which answers 301 to new.xml; the
    // announcing feed is followed to new.xml at once and stored there.
    put("UPDATE podcast_channel SET feed_url = ?, feed_key = ? WHERE id = ?", url("/old.xml"),
        keys::feed_key(url("/old.xml")), old);
    const auto announcing = refresh::subscribe(context, url("/announces.xml")).value().channel_id;
    EXPECT_NE(announcing, old);
    write("gone.xml", feed_text("Soon gone"));
    // Subscribing needs a valid feed, so this one and the next are subscribed while intact and
    // broken afterwards.
    const auto gone = refresh::subscribe(context, url("/gone.xml")).value().channel_id;
    std::filesystem::remove(site / "gone.xml");
    write("page.xml", feed_text("Soon a page"));
    const auto html = refresh::subscribe(context, url("/page.xml")).value().channel_id;
    write("page.xml", "<html>moved away</html>");

    // No channel id means that all channels are refreshed.
    auto summary = schedule::refresh_pass(app, state, std::nullopt, settings);
    ASSERT_TRUE(summary) << summary.error().to_string();
    EXPECT_EQ(summary->outcome, PodcastRefreshOutcome::Done);
    // The two are the removed file and the feed that became a page. The old channel's refused move
    // is not counted as a failure.
    EXPECT_EQ(summary->failed, 2U);

    auto refresh_row = [&](std::int64_t id) { return store::channel_for_refresh(pool(), id).value(); };
    // new.xml is followed by the announcing channel: the old one cannot move onto it.
    EXPECT_EQ(refresh_row(announcing)->feed_url, url("/new.xml"));
    EXPECT_EQ(refresh_row(old)->feed_url, url("/old.xml"));
    // The title comes from new.xml, which shows that the announced feed was read and not just its
    // address noted.
    EXPECT_EQ(store::channel_summary(pool(), announcing).value()->title, "Moved show");
    // Deleting the announcing channel frees the key of new.xml, so the same redirect can now be
    // stored for the old channel.
    put("DELETE FROM podcast_channel WHERE id = ?", announcing);
    auto moved = schedule::refresh_pass(app, state, old, settings);
    ASSERT_TRUE(moved);
    EXPECT_EQ(refresh_row(old)->feed_url, url("/new.xml"));
    // Each failure is kept on its own channel, and the later pass for the old channel alone did
    // not clear it.
    EXPECT_EQ(store::channel_summary(pool(), gone).value()->last_error, "http_404");
    EXPECT_EQ(store::channel_summary(pool(), html).value()->last_error, "invalid_feed");
    (void)feed;
    // The full pass has recorded its time, which would otherwise read as empty.
    EXPECT_TRUE(store::since_last_check(pool()).value());
    {
        std::lock_guard lock(mutex);
        EXPECT_FALSE(events.empty());
    }

    // Unchanged now: a 304 for the feeds that still answer, and the error cleared for none of the failures.
    write("feed.xml", feed_text("Show"));
    // With an id given only that channel is refreshed, so the two broken ones cannot add to the
    // failed count.
    auto one = schedule::refresh_pass(app, state, feed, settings);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->failed, 0U);
}

// A fetched feed is Modified with the validators of its answer and the address
// it now lives at; asked again with those validators, it is NotModified.
TEST_F(PodcastSubscribeTest, AFeedIsModifiedWithItsValidatorsThenNotModified) {
    // Empty validators ask without conditions, so the full feed must come back.
    auto first = refresh::fetch_and_parse(context, url("/feed.xml"), {});
    ASSERT_TRUE(first) << first.error().to_string();
    // Gives a null pointer for any other kind of update, hence the fatal check before its fields
    // are read.
    const auto* fetched = first->modified();
    ASSERT_NE(fetched, nullptr);
    EXPECT_EQ(fetched->address, url("/feed.xml"));
    EXPECT_EQ(fetched->feed.title, "Show");
    // The next request depends on this tag; without it the server could not tell that nothing
    // changed.
    ASSERT_TRUE(fetched->etag);

    auto again = refresh::fetch_and_parse(context, url("/feed.xml"), FeedValidators{fetched->etag, fetched->last_modified});
    ASSERT_TRUE(again) << again.error().to_string();
    ASSERT_TRUE(std::holds_alternative<refresh::FeedUpdate::NotModified>(again->value));
    // A 304 carries no feed, yet the update still knows which address answered.
    EXPECT_EQ(again->address(), url("/feed.xml"));

    auto moved = refresh::fetch_and_parse(context, url("/old.xml"), {});  // 301 to new.xml
    ASSERT_TRUE(moved) << moved.error().to_string();
    ASSERT_TRUE(std::holds_alternative<refresh::FeedUpdate::Modified>(moved->value));
    EXPECT_EQ(moved->address(), url("/new.xml"));
}

TEST_F(PodcastSubscribeTest, OnePassAtATime) {
    // Holding the guard stands for a pass that is still running.
    auto held = RefreshRunningGuard::try_take();
    ASSERT_TRUE(held);
    auto refused = schedule::refresh_pass(app, state, std::nullopt, settings);
    // Being refused is a normal result with its own outcome, so callers must read the outcome and
    // not just test for success.
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->outcome, PodcastRefreshOutcome::AlreadyRunning);
    auto import = schedule::import_pass(app, state, {{std::nullopt, url("/feed.xml")}}, settings);
    ASSERT_TRUE(import);
    EXPECT_EQ(import->outcome, PodcastRefreshOutcome::AlreadyRunning);
    // A refused import still reports how many feeds it was given.
    EXPECT_EQ(import->total, 1U);
    // The guard has to be released here, or the real import below would be refused as well.
    held.reset();
    EXPECT_FALSE(refresh_pass_running());

    // One good feed, one private address, one .local name and one missing file. The first is
    // added, and the other three fail one by one without stopping the rest.
    auto imported = schedule::import_pass(
        app, state,
        {{"Show", url("/feed.xml")}, {"Private", "http://192.168.1.4/feed.xml"}, {"Local", "http://nas.local/f"},
         {std::nullopt, url("/missing.xml")}},
        settings);
    ASSERT_TRUE(imported) << imported.error().to_string();
    EXPECT_EQ(imported->added, 1U);
    ASSERT_EQ(imported->failed.size(), 3U);
    // Failures keep the order of the list, so index 0 is the private address and index 2 the
    // missing file, whose absent title stays absent.
    EXPECT_EQ(imported->failed[0].code, "address_refused");
    EXPECT_EQ(imported->failed[2].code, "http_404");
    EXPECT_FALSE(imported->failed[2].title);
    // The import took the guard itself and has to give it back, or no later pass could start.
    EXPECT_FALSE(refresh_pass_running());

    put("UPDATE profile_setting SET value = '0' WHERE key = 'podcasts.enabled'");
    auto off = schedule::import_pass(app, state, {{std::nullopt, url("/feed.xml")}}, settings);
    // With podcasts switched off the import is an error, while the refresh below succeeds with the
    // outcome Disabled.
    ASSERT_FALSE(off);
    EXPECT_EQ(off.error().to_string(), "podcast: disabled");
    auto off_refresh = schedule::refresh_pass(app, state, std::nullopt, settings);
    ASSERT_TRUE(off_refresh);
    EXPECT_EQ(off_refresh->outcome, PodcastRefreshOutcome::Disabled);
}

// A full pass records the check time under the busy retry, and every attempt
// reads the time anew: a write that meets a locked database and lands after the
// 200 and 400 ms pauses stores the time of that last attempt, as the value and as
// its update time.
TEST_F(PodcastSubscribeTest, ACheckTimeWrittenAfterBusyRetriesIsTheTimeOfTheWriteThatLanded) {
    // Keeps each attempt from waiting long on the lock, so that the retry pauses are what the test
    // sees.
    const db::ScopedBusyBudget short_wait(std::chrono::milliseconds(5));
    // The test clock starts at 1,000,000 and the pauses move it on, so the stored time can be
    // compared exactly.
    clock::ScopedTestClock at(1'000'000);
    // The update changes no value; it is there to take the write lock, which is let go at the
    // second pause.
    const test::LockedUntilSecondPause locked(
        pool(), at, "UPDATE profile_setting SET value = value WHERE key = 'podcasts.enabled'");
    // No channel is followed here, so the pass has no feed to fetch.
    auto pass = schedule::refresh_pass(app, state, std::nullopt, settings);
    ASSERT_TRUE(pass) << pass.error().to_string();
    EXPECT_EQ(pass->outcome, PodcastRefreshOutcome::Done);
    EXPECT_EQ(locked.pauses(), (std::vector<std::int64_t>{200, 400}));
    auto stored = pool().with_connection([](db::SqliteConnection& conn) -> tl::expected<std::string, DatabaseError> {
        // Joining the three columns lets one comparison cover value, type and update time.
        auto stmt = conn.bound(
            "SELECT value || '|' || value_type || '|' || updated_at FROM profile_setting"
            " WHERE key = 'podcasts.last_check_at'");
        if (!stmt) return tl::unexpected(stmt.error());
        auto row = (*stmt)->step();
        if (!row) return tl::unexpected(row.error());
        // A missing row reads as "none", which keeps it apart from an empty value.
        return *row ? (*stmt)->column_text(0).value_or("") : std::string("none");
    });
    ASSERT_TRUE(stored) << stored.error().message;
    // 1,000,000 + 200 + 400 = 1,000,600. A time taken once before the first attempt would have
    // stored 1000000.
    EXPECT_EQ(*stored, "1000600|int|1000600");
}

// An import is shown in the task list while its feeds are fetched: one refresh
// task, without a label, gone once the import is done.
TEST_F(PodcastSubscribeTest, AnImportIsListedAsOneRefreshTaskWithoutALabel) {
    test::TaskEventsApp tasks;
    // The registry must be in the app's state before the import starts, since this test uses its
    // own app and not the fixture's.
    tasks.app->state->manage(tasks.registry);
    auto imported = schedule::import_pass(*tasks.app, state, {{"Show", url("/feed.xml")}}, settings);
    ASSERT_TRUE(imported) << imported.error().to_string();
    EXPECT_EQ(imported->added, 1U);
    const auto changes = tasks.all();
    ASSERT_FALSE(changes.empty());
    // The first event is read, as it shows the list while the import is running; each payload is
    // parsed as a whole list of tasks.
    const auto listed = wire::from_json<std::vector<TaskEntry>>(changes.front());
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 1U);
    EXPECT_EQ((*listed)[0].kind, TaskKind::PodcastRefresh);
    EXPECT_EQ((*listed)[0].detail, std::nullopt);
    // The registry is asked directly, so a task left behind is found even if no closing event
    // came.
    EXPECT_TRUE(tasks.registry->snapshot().empty());
}

}  // namespace
}  // namespace larkspin::podcast
