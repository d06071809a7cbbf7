// One event at a time against a real profile database and an engine whose decoder
// end the test holds: auto-advance under the action lock and the intent claim,
// the crossfade follow, the automix cue, the prefetch and the detached queues.
#include "app/audio/sources/library_load.hpp"
#include "app/audio/analytics/handle_event.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "profile_fixture.hpp"

namespace larkspin {
namespace {

using namespace std::chrono_literals;
using audio::AnalyticsEvent;
using audio::AudioCmd;

// Each test starts with three tracks of album 5 queued in order, the third entry coming from
// radio, and the cursor on the first. Events go straight to the handler, and the test reads what
// the decoder would have received.
class HandleEvent : public test::AnalyticsProfile {
protected:
    void SetUp() override {
        AnalyticsProfile::SetUp();
        // The lengths differ, 100, 200 and 300 seconds, so a load's duration shows which track it
        // was built from.
        for (std::int64_t id : {1, 2, 3}) add_track({.id = id, .duration_ms = 100'000 * id, .album_id = 5});
        queue({{1, "album", 5}, {2, "album", 5}, {3, "radio", std::nullopt}});
        set_cursor(0);
    }

    // The intent is the number the handler weighs against the engine's newest one before it moves
    // the queue.
    AnalyticsEvent ended(std::int64_t track, std::uint64_t intent, std::string source = "album",
                         std::optional<std::int64_t> source_id = 5) {
        return AnalyticsEvent::TrackEnded{track, true, 90'000, std::move(source), source_id, intent};
    }

    // The default Services has none of its hooks set, so a test fills in only what it needs.
    tl::expected<void, std::string> handle(const AnalyticsEvent& e, analytics::Services services = {}) {
        return analytics::handle_event(e, context(std::move(services)));
    }
};

TEST_F(HandleEvent, TrackEndedRecordsAndLoadsTheNextEntry) {
    ASSERT_TRUE(handle(ended(1, 4)));
    EXPECT_EQ(count("play_event"), "1");
    EXPECT_EQ(cursor(), "1");
    // The advance claims the number the event carried, and the load below carries the same one, so
    // a later choice by the user can outrank it.
    EXPECT_EQ(engine->state().newest_intent.load(), 4U);
    // sent() takes the waiting commands out of the channel, so a second call would not return them
    // again; keep the result.
    const auto cmds = sent();
    ASSERT_EQ(cmds.size(), 1U);
    const auto load = test::as_library_load(cmds[0]);
    ASSERT_TRUE(load);
    EXPECT_EQ(load->track_id, 2);
    EXPECT_EQ(load->path, "/music/2.flac");
    EXPECT_EQ(load->duration_ms, 200'000U);
    EXPECT_EQ(load->start_ms, 0U);
    // Both entries come from album 5, so the play keeps its source across the step.
    EXPECT_EQ(load->source_type, "album");
    EXPECT_EQ(load->source_id, 5);
    EXPECT_EQ(load->intent, 4U);
    EXPECT_TRUE(emitted("player:track-changed"));
    EXPECT_TRUE(emitted("player:queue-changed"));
}

TEST_F(HandleEvent, OlderIntentRecordsButDoesNotAdvance) {
    // Something newer has already claimed 9, so the end reported under 5 may no longer choose what
    // plays.
    engine->state().newest_intent.store(9);
    ASSERT_TRUE(handle(ended(1, 5)));
    EXPECT_EQ(count("play_event"), "1");
    EXPECT_EQ(cursor(), "0");
    EXPECT_TRUE(sent().empty());
    // The late event must not lower the number, or older requests would count as current again.
    EXPECT_EQ(engine->state().newest_intent.load(), 9U);
}

TEST_F(HandleEvent, PauseAfterTrackStopsExactlyOneAdvance) {
    engine->state().pause_after_track.store(true);
    ASSERT_TRUE(handle(ended(1, 1)));
    EXPECT_EQ(count("play_event"), "1");
    EXPECT_EQ(cursor(), "0");
    EXPECT_TRUE(sent().empty());
    // The flag is used up by the end it stopped; left set, it would hold back the next one as
    // well.
    EXPECT_FALSE(engine->state().pause_after_track.load());

    ASSERT_TRUE(handle(ended(1, 2)));
    EXPECT_EQ(cursor(), "1");
    EXPECT_EQ(sent().size(), 1U);
}

TEST_F(HandleEvent, EndOfQueueFollowsTheRepeatMode) {
    struct Case {
        const char* repeat;
        const char* cursor_after;
        std::int64_t loaded;  // 0 = nothing sent
    };
    // The cursor is on the last entry, track 3. With off it stays and nothing loads, with all it
    // wraps to 0 and loads track 1, and with one it stays and loads track 3 again.
    const Case cases[] = {{"off", "2", 0}, {"all", "0", 1}, {"one", "2", 3}};
    // Rises with each round, so that an intent claimed in one round cannot turn away the next.
    std::uint64_t intent = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.repeat);
        set_repeat(c.repeat);
        // Needed in each round, since the repeat-all case moves the cursor to 0.
        set_cursor(2);
        ASSERT_TRUE(handle(ended(3, intent++)));
        EXPECT_EQ(cursor(), c.cursor_after);
        const auto cmds = sent();
        if (c.loaded == 0) {
            EXPECT_TRUE(cmds.empty());
        } else {
            ASSERT_EQ(cmds.size(), 1U);
            EXPECT_EQ(test::as_library_load(cmds[0])->track_id, c.loaded);
        }
    }
}

TEST_F(HandleEvent, AdvanceWaitsForTheActionLock) {
    // This thread holds the lock, so the handler has to run on another one to be seen waiting.
    auto held = engine->action_lock();
    auto done = std::async(std::launch::async, [&] { return handle(ended(1, 3)); });
    // The play is recorded outside the lock; the step waits for it.
    EXPECT_EQ(done.wait_for(300ms), std::future_status::timeout);
    EXPECT_FALSE(decoder_rx.try_recv().has_value());
    // The cursor write is under the lock too, not just the load; otherwise a user action could see
    // the queue half moved.
    EXPECT_EQ(cursor(), "0");
    // Must come before the wait below, as the handler cannot finish while the lock is held.
    held.unlock();
    ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(done.get());
    EXPECT_EQ(cursor(), "1");
    EXPECT_EQ(sent().size(), 1U);
}

TEST_F(HandleEvent, NoEngineRecordsWithoutAdvancing) {
    // A fresh state that holds the profile but no engine. The handler still succeeds, because the
    // play can be recorded without one.
    app.state = std::make_shared<framework::ManagedState>();
    app.state->manage(state);
    ASSERT_TRUE(handle(ended(1, 1)));
    EXPECT_EQ(count("play_event"), "1");
    EXPECT_EQ(cursor(), "0");
}

TEST_F(HandleEvent, FailedCursorWriteRemovesTheBatchAndSendsNothing) {
    // Refuses updates of the queue cursor alone, so the steps before it go through and only the
    // move fails.
    sql("CREATE TRIGGER refuse_cursor BEFORE UPDATE ON profile_setting WHEN NEW.key = 'queue.current_index' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    auto r = handle(ended(1, 1));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().rfind("cursor: ", 0), 0U) << r.error();
    // The cursor is written before the load is sent, so a failed write leaves the decoder without
    // a track the queue does not point to.
    EXPECT_TRUE(sent().empty());
}

// The batch is looked at first, then radio, then the entry's own source. Radio into entry 1 stays
// radio without a batch, but becomes manual once the batch covers that entry.
TEST_F(HandleEvent, SourceOfAnAdvance) {
    struct Case {
        const char* name;
        std::int64_t index;
        std::optional<autoplay::Batch> batch;
        analytics::PlaySource ended;
        analytics::PlaySource expected;
    };
    const Case cases[] = {
        {"album into album entry keeps the album", 1, std::nullopt, {"album", 5}, {"album", 5}},
        {"album into radio entry becomes manual", 2, std::nullopt, {"album", 5}, {"manual", std::nullopt}},
        {"radio keeps radio whatever the entry", 1, std::nullopt, {"radio", 11}, {"radio", 11}},
        {"batch entry is manual even after radio", 1, autoplay::Batch{1, 2}, {"radio", 11}, {"manual", std::nullopt}},
        {"just past the batch is not in it", 2, autoplay::Batch{0, 2}, {"playlist", 4}, {"manual", std::nullopt}},
        {"no such row keeps the ended source", 9, std::nullopt, {"playlist", 4}, {"playlist", 4}},
    };
    // A batch is its first position and a length: {1, 2} covers positions 1 and 2, while {0, 2}
    // covers 0 and 1, so index 2 lies outside it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(analytics::advance_source(*pool, c.index, c.batch, c.ended), c.expected);
    }
}

TEST_F(HandleEvent, RemovedBatchRowsAreGone) {
    queue({});
    // Positions 3 and 4 follow the three entries of the fixture, and Batch{3, 2} names just these
    // two.
    sql("INSERT INTO queue_item (track_id, position, source_type, added_at) VALUES (1, 3, 'manual', 0), "
        "(2, 4, 'manual', 0)");
    autoplay::remove_abandoned_batch(autoplay::Batch{3, 2}, *pool);
    EXPECT_EQ(count("queue_item"), "3");
    // Without a batch there is nothing to take back, and the call leaves the queue alone.
    autoplay::remove_abandoned_batch(std::nullopt, *pool);
    EXPECT_EQ(count("queue_item"), "3");
}

// A hand-over records the finished play and moves the cursor one place onto the
// track that took over, and only when nothing newer has chosen what plays: a
// skip that came first moved the queue itself and must not be moved on again.
TEST_F(HandleEvent, CrossfadeStartedFollowsOnceOntoTheTrackThatTookOver) {
    struct Case {
        const char* name;
        std::int64_t next_track_id;
        std::uint64_t newest_intent;  // claimed when the report arrives; the report's is 4
        std::int64_t cursor_before;
        const char* cursor_after;
    } cases[] = {
        {"follows", 2, 4, 0, "1"},
        {"a skip claimed a newer intent and moved the queue", 2, 5, 1, "1"},
        {"the queue leads elsewhere", 3, 4, 0, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rounds share one database, so old plays must go for the query below to read this
        // round's row.
        sql("DELETE FROM play_event");
        set_cursor(c.cursor_before);
        engine->state().newest_intent.store(c.newest_intent);
        // An event left from the round before would otherwise satisfy the check at the end.
        clear_events();
        ASSERT_TRUE(handle(AnalyticsEvent::CrossfadeStarted{1, 95'000, "album", 5, c.next_track_id, 4}));
        // The play is recorded in each case, also where the queue is not moved: the track was
        // heard either way.
        EXPECT_EQ(one("SELECT completed || '|' || listened_ms FROM play_event"), "1|95000");
        EXPECT_EQ(cursor(), c.cursor_after);
        // No load is sent, since the decoder is already playing the next track; another would
        // start it again.
        EXPECT_TRUE(sent().empty());
        // The change is announced only when the cursor moved. In the last case the report names
        // track 3 but the entry after the cursor is track 2, so nothing moves.
        EXPECT_EQ(emitted("player:track-changed"), std::string(c.cursor_after) != std::to_string(c.cursor_before));
    }
}

TEST_F(HandleEvent, AutomixCue) {
    sql("INSERT INTO track_analysis (track_id, analyzed_at, beats) VALUES (1, 0, x'01e8030000')");
    auto& s = engine->state();
    analytics::Services services;
    // Answers a fixed 1500 whatever the grid, so the cue checked below depends only on the
    // handler's own sum.
    services.automix_remaining_ms = [](const next_track::BeatGrid&, std::uint64_t, std::uint32_t) {
        return std::optional<std::uint64_t>(1500);
    };
    ASSERT_TRUE(handle(AnalyticsEvent::AutoMixCue{1, 100'000}, services));
    EXPECT_EQ(s.automix_cue_ms.load(), 0U);  // 1500 - 2000 saturates
    // A cue of 0 ms is still tied to its track; a cleared cue shows as track id 0 instead.
    EXPECT_EQ(s.automix_cue_track_id.load(), 1);

    // No grid: the cue is cleared only while it still names this track.
    s.automix_cue_track_id.store(1);
    // Track 2 has no grid, but the cue belongs to track 1, so a report about another track must
    // not wipe it.
    ASSERT_TRUE(handle(AnalyticsEvent::AutoMixCue{2, 100'000}));
    EXPECT_EQ(s.automix_cue_track_id.load(), 1);
    ASSERT_TRUE(handle(AnalyticsEvent::AutoMixCue{1, 100'000}));  // no fit with the default
    EXPECT_EQ(s.automix_cue_track_id.load(), 0);
}

TEST_F(HandleEvent, PrefetchWithoutLibraryTrackTakesNoLock) {
    // A negative id is not a library track, so there is no queue entry to prepare.
    engine->state().clock_track_id.store(-3);
    // Held to the end of the test: a handler that asked for the lock would not be done within the
    // ten seconds.
    auto held = engine->action_lock();
    auto done = std::async(std::launch::async, [&] { return handle(AnalyticsEvent::PrefetchNext{}); });
    ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(done.get());
    EXPECT_TRUE(sent().empty());
}

TEST_F(HandleEvent, PrefetchArmsTheNextEntryOrClears) {
    auto& s = engine->state();
    // Track 1 is also the entry under the cursor, which is the condition for arming the one after
    // it.
    s.clock_track_id.store(1);
    ASSERT_TRUE(handle(AnalyticsEvent::PrefetchNext{}));
    auto cmds = sent();
    ASSERT_EQ(cmds.size(), 1U);
    // Points into cmds, so cmds must not be reassigned while next is still read.
    const auto* next = cmds[0].as<AudioCmd::SetNextTrack>();
    ASSERT_NE(next, nullptr);
    // The armed track names the one it follows, so it is bound to track 1 and not to whatever
    // happens to be playing.
    EXPECT_EQ(next->after, 1);
    EXPECT_EQ(next->info.track_id, 2);
    EXPECT_EQ(next->info.source_type, "manual");
    EXPECT_TRUE(next->same_album);

    // The cursor is not on the playing track: nothing is armed.
    s.clock_track_id.store(3);
    ASSERT_TRUE(handle(AnalyticsEvent::PrefetchNext{}));
    // Neither an arm nor a clear is sent: the queue says nothing about what follows a track it
    // does not point to.
    EXPECT_TRUE(sent().empty());

    // Last entry with repeat off: the armed track is withdrawn.
    set_cursor(2);
    // The cursor is now on track 3, the playing track, so the two agree again and only the end of
    // the queue decides.
    ASSERT_TRUE(handle(AnalyticsEvent::PrefetchNext{}));
    cmds = sent();
    ASSERT_EQ(cmds.size(), 1U);
    EXPECT_NE(cmds[0].as<AudioCmd::ClearNextTrack>(), nullptr);
}

TEST_F(HandleEvent, RemoteTrackEndedStepsTheFirstActiveDetachedQueue) {
    std::vector<std::string> stepped;
    analytics::Services services;
    // The closures outlive this call, so they copy the name and the flag; only the shared list is
    // held by reference.
    auto queue_named = [&](std::string name, bool active) {
        analytics::DetachedQueue q;
        q.is_active = [active] { return active; };
        q.advance = [&stepped, name](audio::LoadIntent) {
            stepped.push_back(name);
            return tl::expected<void, std::string>{};
        };
        return q;
    };
    // Two queues are active at once, and only the podcast one may step, or two sources would start
    // playing.
    services.podcast = queue_named("podcast", true);
    services.external_files = queue_named("files", false);
    services.remote = queue_named("remote", true);
    ASSERT_TRUE(handle(AnalyticsEvent::RemoteTrackEnded{-4, 2}, services));
    EXPECT_EQ(stepped, std::vector<std::string>{"podcast"});

    stepped.clear();
    ASSERT_TRUE(handle(AnalyticsEvent::RemoteTrackEnded{-4, 3}));  // none active
    EXPECT_TRUE(stepped.empty());
    // Neither of the two remote ends is written as a play.
    EXPECT_EQ(count("play_event"), "0");
}

TEST_F(HandleEvent, FlushWakesItsWaiter) {
    audio::FlushSignal signal;
    ASSERT_TRUE(handle(AnalyticsEvent::Flush{signal}));
    // The notice given through the event reaches the test's own signal, which is what a waiter
    // holds.
    EXPECT_TRUE(signal.notified());
}

}  // namespace
}  // namespace larkspin
