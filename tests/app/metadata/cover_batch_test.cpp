// The batch fetch of missing album covers (through its command) and of missing
// artist pictures (with a stand-in for the per-artist enrichment), their
// progress events, the 200 ms pauses between artists and the counts.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/metadata/cover_batch.hpp"
#include "app/state/profile_slot.hpp"
#include "app/tasks/registry.hpp"
#include "artwork_fixture.hpp"
#include "core/base/clock.hpp"

namespace larkspin::test {
namespace {

using metadata::cover_batch::batch_fetch_missing_artist_pictures;

class CoverBatchTest : public MetadataArtworkFixture {
protected:
    std::int64_t album(const std::string& title) {
        // The new album has neither artwork_id nor deezer_id, so the cover batch picks it up.
        return run("INSERT INTO album (title, canonical_title) VALUES (?, lower(?))", title, title);
    }
    // Decides whether an artist with this Deezer id is due: the batch compares expires_at with the
    // current clock.
    void cache_artist(std::int64_t deezer_id, std::int64_t expires_at) {
        auto done = state->app_pool().with_connection([&](db::SqliteConnection& c) {
            return c.execute("INSERT INTO metadata_artist (deezer_id, name, fetched_at, expires_at) VALUES (?, 'x', 1, ?)",
                             deezer_id, expires_at);
        });
        ASSERT_TRUE(done) << done.error().message;
    }
    // The progress events only.
    std::vector<std::string> progress() {
        std::vector<std::string> out;
        // events() hands over what has gathered since its last call, so events of other kinds are
        // dropped here and a second call returns only newer progress.
        for (auto& e : events())
            if (e.starts_with("cover-fetch-progress ") || e.starts_with("artist-fetch-progress ")) out.push_back(e);
        return out;
    }
};

TEST_F(CoverBatchTest, AlbumsWithoutACoverAreEnrichedOneAfterTheOtherAndCovered) {
    const auto cover = picture("c.jpg");
    album("First");
    album("Second");
    const auto covered = album("Covered");
    run("INSERT INTO artwork (hash, format, source, created_at) VALUES ('cc', 'jpg', 'folder', 1)");
    // last_insert_rowid() is the artwork row from the line before. Another insert between the two
    // would link the album to the wrong row.
    run("UPDATE album SET artwork_id = last_insert_rowid() WHERE id = ?", covered);
    // The first finds a cover, the second a Deezer album without one.
    deezer->plan(R"({"/search/album": [{"json": {"data": [{"id": 1, "title": "First", "cover_xl": ")" +
                 picture_url("c.jpg") + R"("}]}}, {"json": {"data": [{"id": 2, "title": "Second", "cover_medium": ")" +
                 picture_url("c.jpg") + R"("}]}}]})");

    // Two albums are looked up but one is counted. "Second" offers only cover_medium, which is not
    // taken as a cover although its URL leads to a real picture.
    EXPECT_TRUE(Succeeds(h.call("batch_fetch_missing_album_covers"), "1"));
    // An opening event with current 0 and an empty title announces the total, then one event
    // follows per album. "Covered" is not part of the total.
    EXPECT_EQ(progress(), (std::vector<std::string>{
                              R"(cover-fetch-progress {"current":0,"total":2,"album_title":""})",
                              R"(cover-fetch-progress {"current":1,"total":2,"album_title":"First"})",
                              R"(cover-fetch-progress {"current":2,"total":2,"album_title":"Second"})",
                          }));
    EXPECT_EQ(deezer->request_lines(),
              (std::vector<std::string>{"GET /search/album?q=First", "GET /search/album?q=Second"}));
    // The download lands in the shared metadata artwork directory, not in the profile's own one.
    EXPECT_TRUE(fs::exists(state->paths().metadata_artwork_dir() / (b3sum_of(cover) + ".jpg")));
    // The batch links nothing itself: the albums stay without artwork_id.
    EXPECT_EQ(count("SELECT count(*) FROM album WHERE artwork_id IS NULL AND deezer_id IS NOT NULL"), 2);

    offline::set_offline(true);
    // Both albums still lack artwork_id and would be candidates again, so the zero, the missing
    // events and the unchanged request count come from offline mode alone.
    EXPECT_TRUE(Succeeds(h.call("batch_fetch_missing_album_covers"), "0"));
    EXPECT_TRUE(progress().empty());
    EXPECT_EQ(deezer->request_count(), 2U);
}

TEST_F(CoverBatchTest, ALibraryWhoseAlbumsAllHaveCoversSendsOneEventAndAnswersZero) {
    EXPECT_TRUE(Succeeds(h.call("batch_fetch_missing_album_covers"), "0"));
    // With nothing to do, the opening event is still sent, with a total of 0.
    EXPECT_EQ(progress(), std::vector<std::string>{R"(cover-fetch-progress {"current":0,"total":0,"album_title":""})"});
    state::deactivate(*state);
    // Without an active profile the command fails before its opening event, unlike the empty
    // library above, which succeeds with 0.
    EXPECT_TRUE(Fails(h.call("batch_fetch_missing_album_covers"), R"("no profile is currently active")"));
    EXPECT_TRUE(progress().empty());
}

TEST_F(CoverBatchTest, ArtistsAreWalkedByNameIgnoringCaseWithAPauseAfterEach) {
    // The clock stands still, so the expiry times below can be set to the exact millisecond.
    const clock::ScopedTestClock clock(1'800'000'000'000);
    std::vector<std::chrono::milliseconds> pauses;
    std::mutex pauses_mutex;
    // The replacement notes each pause and returns at once, so the test does not wait the 4 * 200
    // ms. The mutex allows for a pause being reported from another thread.
    const clock::ScopedTestSleep sleep([&](std::chrono::milliseconds d) {
        std::lock_guard lock(pauses_mutex);
        pauses.push_back(d);
    });
    const auto beta = artist("beta");
    const auto alpha = artist("Alpha");
    artist("Fresh", 10);
    // Expires one millisecond from now, so it is still fresh and the artist is left out of the
    // walk and of the total.
    cache_artist(10, clock.now() + 1);
    const auto due = artist("Delta", 11);
    cache_artist(11, clock.now());  // expires exactly now: due
    // Has a Deezer id but no cache row, which counts as due just like an artist without any Deezer
    // id.
    const auto uncached = artist("charlie", 12);

    std::vector<std::int64_t> visited;
    const auto step = [&](std::int64_t id) -> tl::expected<bool, AppError> {
        visited.push_back(id);
        // A failed artist must not end the walk: it is visited, reported and followed by a pause
        // like the others, but not counted.
        if (id == alpha) return tl::unexpected(AppError::other("database is locked"));
        // True for beta and Delta and false for charlie, which together with Alpha's error makes
        // the count of 2.
        return id == beta || id == due;
    };
    const auto counted = batch_fetch_missing_artist_pictures(*state, h.app.get(), step);
    ASSERT_TRUE(counted) << counted.error().to_string();
    EXPECT_EQ(*counted, 2U);
    // Ordering by plain bytes would put capitals first and give Alpha, Delta, beta, charlie.
    // Ignoring case gives Alpha, beta, charlie, Delta.
    EXPECT_EQ(visited, (std::vector<std::int64_t>{alpha, beta, uncached, due}));
    // The numbering starts at 1 with the first artist; there is no opening event with 0 as in the
    // album batch.
    EXPECT_EQ(progress(), (std::vector<std::string>{
                              R"(artist-fetch-progress {"current":1,"total":4,"artist_name":"Alpha"})",
                              R"(artist-fetch-progress {"current":2,"total":4,"artist_name":"beta"})",
                              R"(artist-fetch-progress {"current":3,"total":4,"artist_name":"charlie"})",
                              R"(artist-fetch-progress {"current":4,"total":4,"artist_name":"Delta"})",
                          }));
    // Four artists give four pauses, so the failed one and the last one are followed by a pause
    // too.
    EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(4, std::chrono::milliseconds(200)));

    offline::set_offline(true);
    const auto offline_count = batch_fetch_missing_artist_pictures(*state, h.app.get(), step);
    ASSERT_TRUE(offline_count);
    EXPECT_EQ(*offline_count, 0U);
    // The visits stay at four from the first run: offline, the step is not called at all.
    EXPECT_EQ(visited.size(), 4U);
    EXPECT_TRUE(progress().empty());
}

TEST_F(CoverBatchTest, NoArtistToRefreshSendsNoEventAndNeverPauses) {
    const clock::ScopedTestClock clock(1'800'000'000'000);
    int pauses = 0;
    const clock::ScopedTestSleep sleep([&](std::chrono::milliseconds) { ++pauses; });
    artist("Fresh", 10);
    // Fresh for another minute on the fixed clock, so the only artist is not due.
    cache_artist(10, clock.now() + 60'000);
    int steps = 0;
    const auto counted = batch_fetch_missing_artist_pictures(
        *state, h.app.get(), [&](std::int64_t) -> tl::expected<bool, AppError> {
            ++steps;
            // Returning true means that a wrongly visited artist would show in the count as well
            // as in steps.
            return true;
        });
    ASSERT_TRUE(counted);
    EXPECT_EQ(*counted, 0U);
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(pauses, 0);
    EXPECT_TRUE(progress().empty());
}

TEST_F(CoverBatchTest, TheCommandRunsTheArtistEnrichmentAndCountsThePicturesFound) {
    // The pauses return at once; how many there are is checked in the walk test above.
    const clock::ScopedTestSleep sleep([](std::chrono::milliseconds) {});
    // Every service on the stand-in: TheAudioDB and Last.fm have no plan and fail.
    for (const auto& [key, path] : {std::pair{"theaudiodb.api_base", "/api/v1/json"}, {"lastfm.api_base", "/2.0/"}})
        ASSERT_TRUE(preferences::upsert_app_setting(state->app_pool(), key, deezer->base() + path,
                                                    preferences::SettingType::String));
    const auto face = picture("face.jpg", "purple");
    const auto ann = artist("Ann");
    artist("Bo");
    // The two planned answers are used in order. The walk goes by name, so Ann gets the picture
    // and Bo the empty result, which gives the count of 1.
    deezer->plan(R"({"/search/artist": [{"json": {"data": [{"id": 31, "name": "Ann", "picture_xl": ")" +
                 picture_url("face.jpg") + R"("}]}}, {"json": {"data": []}}]})");
    EXPECT_TRUE(Succeeds(h.call("batch_fetch_missing_artist_pictures"), "1"));
    EXPECT_EQ(progress(), (std::vector<std::string>{
                              R"(artist-fetch-progress {"current":1,"total":2,"artist_name":"Ann"})",
                              R"(artist-fetch-progress {"current":2,"total":2,"artist_name":"Bo"})",
                          }));
    EXPECT_TRUE(fs::exists(state->paths().metadata_artwork_dir() / (b3sum_of(face) + ".jpg")));
    // The search result also links the artist: 31 is the id from the planned answer.
    EXPECT_EQ(value("SELECT deezer_id FROM artist WHERE id = ?", ann), "31");

    offline::set_offline(true);
    EXPECT_TRUE(Succeeds(h.call("batch_fetch_missing_artist_pictures"), "0"));
    EXPECT_TRUE(progress().empty());
}

// The batch's task is gone from the list by the time its count is answered, so
// whoever hears the answer and lists the tasks finds no batch there.
TEST_F(CoverBatchTest, TheArtistBatchLeavesTheTaskListBeforeItAnswers) {
    auto registry = TaskRegistry::create(h.app);
    // The registry is placed in the application's state, which is where the batch has to find it
    // to list its task.
    h.app->state->manage(registry);
    for (const auto& [key, path] : {std::pair{"theaudiodb.api_base", "/api/v1/json"}, {"lastfm.api_base", "/2.0/"}})
        setting(key, deezer->base() + path);
    deezer->plan(R"({"/search/artist": [{"json": {"data": []}}]})");
    artist("Ann");
    // The reply handler holds its own share of the promise, so the promise stays alive for as long
    // as the handler does.
    auto at_answer = std::make_shared<std::promise<std::string>>();
    auto listed = at_answer->get_future();
    framework::CommandCall call{"batch_fetch_missing_artist_pictures", "{}", h.app,
                                framework::ReplyHandle([at_answer, registry](framework::Reply reply) {
                                    // The list is read inside the reply handler, at the moment of
                                    // the answer. Reading it after h.call() had returned could
                                    // miss a task that was removed slightly too late.
                                    at_answer->set_value(reply.json + " with " +
                                                         std::to_string(registry->snapshot().size()) + " tasks");
                                }),
                                "main"};
    // The handler is called directly because the test brings its own reply handler.
    h.table.find("batch_fetch_missing_artist_pictures")->handler(std::move(call));
    // The pause is real here, about 200 ms for one artist, and the bound keeps a lost answer from
    // hanging the test.
    ASSERT_EQ(listed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(listed.get(), "0 with 0 tasks");
}

TEST_F(CoverBatchTest, TheArtistWalkStopsWhenTheProfileIsClosed) {
    const clock::ScopedTestSleep sleep([](std::chrono::milliseconds) {});
    for (const char* name : {"A", "B"}) artist(name);
    int steps = 0;
    // The close waits (bounded, 200 ms here instead of 5 s) for the batch's own
    // lease, then goes ahead.
    const base::ShortenedWait close_wait(profile_close_wait(), std::chrono::milliseconds(200));
    const auto counted = batch_fetch_missing_artist_pictures(*state, h.app.get(), [&](std::int64_t) {
        ++steps;
        // Closes the profile in the middle of the first artist, while the batch still holds it.
        state::deactivate(*state);
        return tl::expected<bool, AppError>(true);
    });
    ASSERT_TRUE(counted);
    // A was finished and counts. B is never visited, and the closed profile ends the walk with the
    // count so far, not with an error.
    EXPECT_EQ(*counted, 1U);
    EXPECT_EQ(steps, 1);
}

TEST_F(CoverBatchTest, TheRunIsOneTaskThatACancelStopsAfterTheCurrentItem) {
    const clock::ScopedTestSleep sleep([](std::chrono::milliseconds) {});
    auto registry = TaskRegistry::create(h.app);
    h.app->state->manage(registry);
    for (const char* name : {"A", "B", "C"}) artist(name);
    std::vector<std::string> seen;
    const auto step = [&](std::int64_t) -> tl::expected<bool, AppError> {
        const auto tasks = registry->snapshot();
        EXPECT_EQ(tasks.size(), 1U);
        // front() on an empty list would be undefined behaviour, and the failed expectation above
        // does not leave the step.
        if (tasks.empty()) return false;
        // Gives text such as "enrichment" A 1/3, with the quotes from the JSON form of the kind,
        // the artist's name as the detail, and the position in the walk.
        seen.push_back(wire::to_json(tasks.front().kind) + " " + tasks.front().detail.value_or("") + " " +
                       std::to_string(tasks.front().current) + "/" + std::to_string(tasks.front().total));
        // The cancel arrives while the first artist is being worked on. That artist still
        // completes and is counted, and B and C are not started.
        EXPECT_TRUE(registry->cancel(tasks.front().id));
        return true;
    };
    const auto counted = batch_fetch_missing_artist_pictures(*state, h.app.get(), step);
    ASSERT_TRUE(counted);
    EXPECT_EQ(*counted, 1U);
    EXPECT_EQ(seen, std::vector<std::string>{R"("enrichment" A 1/3)"});
    // A cancelled run takes its task off the list as well.
    EXPECT_TRUE(registry->snapshot().empty());
}

}  // namespace
}  // namespace larkspin::test
