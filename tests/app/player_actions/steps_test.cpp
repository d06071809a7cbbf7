#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/audio/sources/library_load.hpp"
#include "app/player_actions/steps.hpp"
#include "fixture.hpp"

namespace larkspin::test {
namespace {

using player_actions::StepOutcome;
using queue::StepDirection;

class StepsTest : public PlayerActionsTest {};

struct StepCase {
    const char* repeat;
    StepDirection direction;
    std::int64_t cursor;
    StepOutcome outcome;
    std::int64_t started_track;  // 0: nothing sent
    const char* cursor_after;
};

TEST_F(StepsTest, LibraryStepsFollowTheRepeatMode) {
    const StepCase cases[] = {
        {"off", StepDirection::Next, 0, StepOutcome::Started, 2, "1"},
        {"off", StepDirection::Next, 2, StepOutcome::Nothing, 0, "2"},
        {"off", StepDirection::Previous, 2, StepOutcome::Started, 2, "1"},
        {"off", StepDirection::Previous, 0, StepOutcome::Started, 1, "0"},
        {"all", StepDirection::Next, 2, StepOutcome::Started, 1, "0"},
        {"all", StepDirection::Previous, 0, StepOutcome::Started, 3, "2"},
        {"one", StepDirection::Next, 1, StepOutcome::Started, 2, "1"},
        {"one", StepDirection::Previous, 1, StepOutcome::Started, 2, "1"},
    };
    library_queue(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.repeat) + (c.direction == StepDirection::Next ? " next from " : " previous from ") +
                     std::to_string(c.cursor));
        set_setting("player.repeat_mode", c.repeat);
        set_cursor(c.cursor);
        const auto outcome = c.direction == StepDirection::Next ? player_actions::next(app, "taskbar")
                                                               : player_actions::previous(app, "taskbar");
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(cursor(), c.cursor_after);
        if (c.started_track == 0) {
            EXPECT_TRUE(sent().empty());
            continue;
        }
        const auto load = only_load();
        ASSERT_TRUE(load);
        EXPECT_EQ(load->track_id, c.started_track);
        EXPECT_EQ(load->start_ms, 0U);
        EXPECT_EQ(load->path, "/music/" + std::to_string(c.started_track) + ".flac");
        EXPECT_EQ(load->source_type, "manual");
        EXPECT_FALSE(load->source_id);
        // The load carries the intent that was claimed for it.
        EXPECT_EQ(load->intent, engine->state().newest_intent.load());
    }
    EXPECT_FALSE(events_named("player:track-changed").empty());
    EXPECT_FALSE(events_named("player:queue-changed").empty());
}

TEST_F(StepsTest, PreviousPastThreeSecondsRestartsInsteadOfStepping) {
    struct Case {
        std::int64_t position_ms;
        bool podcast_active;
        StepOutcome outcome;
    };
    const Case cases[] = {
        {3000, false, StepOutcome::Started},
        {3001, false, StepOutcome::Restarted},
        {3001, true, StepOutcome::Restarted},
    };
    library_queue(3);
    int podcast_steps = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.position_ms) + (c.podcast_active ? " with a podcast queue" : ""));
        set_cursor(1);
        set_player(audio::PlayerState::Playing);
        set_position(c.position_ms);
        others->podcast.is_active = [&] { return c.podcast_active; };
        others->podcast.step = [&](std::uint64_t, StepDirection) -> tl::expected<bool, std::string> {
            ++podcast_steps;
            return true;
        };
        EXPECT_EQ(player_actions::previous(app, "tray"), c.outcome);
        auto cmds = sent();
        ASSERT_EQ(cmds.size(), 1U);
        if (c.outcome == StepOutcome::Restarted) {
            const auto* seek = cmds[0].as<audio::AudioCmd::Seek>();
            ASSERT_NE(seek, nullptr);
            EXPECT_EQ(seek->position_ms, 0U);
            EXPECT_EQ(cursor(), "1");
        } else {
            ASSERT_TRUE(test::as_library_load(cmds[0]));
            EXPECT_EQ(cursor(), "0");
        }
    }
    EXPECT_EQ(podcast_steps, 0);
}

TEST_F(StepsTest, RestartWithAClipOpenAlsoPlaysAPausedTrack) {
    library_queue(2);
    for (const bool clip : {false, true}) {
        SCOPED_TRACE(clip ? "clip open" : "no clip");
        actions->clip_open = clip;
        set_player(audio::PlayerState::Paused);
        set_position(10'000);
        EXPECT_EQ(player_actions::previous(app, "mpd"), StepOutcome::Restarted);
        auto cmds = sent();
        ASSERT_EQ(cmds.size(), clip ? 2U : 1U);
        EXPECT_NE(cmds[0].as<audio::AudioCmd::Seek>(), nullptr);
        if (clip) {
            EXPECT_NE(cmds[1].as<audio::AudioCmd::Resume>(), nullptr);
        }
    }
}

TEST_F(StepsTest, SkipsGoToTheFirstActiveQueueInPriorityOrder) {
    struct Case {
        bool podcast, files, remote;
        const char* expected;  // which queue stepped
    };
    const Case cases[] = {
        {true, true, true, "podcast"},
        {false, true, true, "files"},
        {false, false, true, "remote"},
        {false, false, false, "library"},
    };
    library_queue(2);
    std::vector<std::string> stepped;
    const auto wire = [&](player_actions::DetachedQueue& q, const char* name, const bool& active) {
        q.is_active = [&active] { return active; };
        q.step = [&stepped, name, this](std::uint64_t intent, StepDirection d) -> tl::expected<bool, std::string> {
            EXPECT_EQ(d, StepDirection::Next);
            EXPECT_EQ(intent, engine->state().intent_counter.load());
            stepped.emplace_back(name);
            return true;
        };
    };
    Case current{};
    wire(others->podcast, "podcast", current.podcast);
    wire(others->files, "files", current.files);
    wire(others->remote, "remote", current.remote);
    for (const auto& c : cases) {
        current = c;
        stepped.clear();
        set_cursor(0);
        EXPECT_EQ(player_actions::next(app, "media_controls"), StepOutcome::Started);
        const auto cmds = sent();
        if (std::string(c.expected) == "library") {
            EXPECT_TRUE(stepped.empty());
            EXPECT_EQ(cmds.size(), 1U);
            EXPECT_EQ(cursor(), "1");
        } else {
            EXPECT_EQ(stepped, std::vector<std::string>{c.expected});
            EXPECT_TRUE(cmds.empty());
            EXPECT_EQ(cursor(), "0");  // the library queue was not touched
        }
    }
}

TEST_F(StepsTest, EachQueuesOwnStepAnswersOnlyWhileItsQueueIsActive) {
    library_queue(2);
    const auto intents = engine->state().intent_counter.load();
    EXPECT_FALSE(player_actions::advance_episode(app, "mpd", StepDirection::Next));
    EXPECT_FALSE(player_actions::advance_file(app, "mpd", StepDirection::Next));
    EXPECT_FALSE(player_actions::advance_remote(app, "mpd", StepDirection::Next));
    EXPECT_EQ(engine->state().intent_counter.load(), intents) << "a queue that is not active takes no intent";

    others->remote.is_active = [] { return true; };
    others->remote.step = [](std::uint64_t, StepDirection) -> tl::expected<bool, std::string> { return false; };
    EXPECT_EQ(player_actions::advance_remote(app, "mpd", StepDirection::Next), StepOutcome::Nothing);
    EXPECT_EQ(engine->state().intent_counter.load(), intents + 1);

    EXPECT_EQ(player_actions::step_queue(app, "mpd", StepDirection::Next), StepOutcome::Started);
    EXPECT_EQ(cursor(), "1");
    EXPECT_EQ(sent().size(), 1U);
}

TEST_F(StepsTest, AFailedDetachedStepIsLoggedForTheSurfaceAndChangesNothing) {
    library_queue(2);
    others->files.is_active = [] { return true; };
    others->files.step = [](std::uint64_t, StepDirection) -> tl::expected<bool, std::string> {
        return tl::unexpected(std::string("the file is gone"));
    };
    const auto before = logged("file player action: advance failed");
    EXPECT_EQ(player_actions::next(app, "tray"), StepOutcome::Nothing);
    EXPECT_EQ(logged("file player action: advance failed"), before + 1);
    EXPECT_EQ(cursor(), "0");
    EXPECT_TRUE(sent().empty());

    others->files.step = [](std::uint64_t, StepDirection) -> tl::expected<bool, std::string> { return false; };
    EXPECT_EQ(player_actions::next(app, "tray"), StepOutcome::Nothing);
}

TEST_F(StepsTest, AnEmptyQueueStepsNowhere) {
    EXPECT_EQ(player_actions::next(app, "taskbar"), StepOutcome::Nothing);
    EXPECT_EQ(player_actions::previous(app, "taskbar"), StepOutcome::Nothing);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(cursor(), "0");
}

TEST_F(StepsTest, NextAtTheEndStartsTheAutoPlayBatchOrStays) {
    library_queue(2);
    add_track(9);
    set_cursor(1);
    std::vector<std::optional<autoplay::Batch>> removed;
    bool top_up = true;
    others->top_up = [&](db::Pool&, queue::RepeatMode, std::string_view surface) -> std::optional<autoplay::Batch> {
        EXPECT_EQ(surface, "taskbar");
        if (!top_up) return std::nullopt;
        sql("INSERT INTO queue_item (track_id, position, source_type, added_at) VALUES (9, 2, 'radio', 0)");
        return autoplay::Batch{2, 1};
    };
    others->remove_abandoned_batch = [&](const std::optional<autoplay::Batch>& b, db::Pool&) { removed.push_back(b); };

    EXPECT_EQ(player_actions::next(app, "taskbar"), StepOutcome::Started);
    const auto load = only_load();
    ASSERT_TRUE(load);
    EXPECT_EQ(load->track_id, 9);
    EXPECT_EQ(cursor(), "2");
    EXPECT_TRUE(removed.empty());  // the batch stays once its entry started

    top_up = false;
    EXPECT_EQ(player_actions::next(app, "taskbar"), StepOutcome::Nothing);
    EXPECT_EQ(cursor(), "2");
    EXPECT_TRUE(sent().empty());
}

TEST_F(StepsTest, ASurfacesStepWritesNoRecordsOfTheInterfacesNext) {
    library_queue(2);
    const auto exhausted = logged("player_next: queue exhausted, no-op");
    const auto advanced = logged("player_next advanced");
    EXPECT_EQ(player_actions::next(app, "taskbar"), StepOutcome::Started);
    EXPECT_EQ(player_actions::next(app, "taskbar"), StepOutcome::Nothing);
    EXPECT_EQ(logged("player_next advanced"), advanced);
    EXPECT_EQ(logged("player_next: queue exhausted, no-op"), exhausted);

    set_cursor(0);
    EXPECT_EQ(player_actions::try_next(app, "interface"), StepOutcome::Started);
    EXPECT_EQ(player_actions::try_next(app, "interface"), StepOutcome::Nothing);
    EXPECT_EQ(logged("player_next advanced"), advanced + 1);
    EXPECT_EQ(logged("player_next: queue exhausted, no-op"), exhausted + 1);
}

TEST_F(StepsTest, AnOvertakenStepGivesWayAndRemovesItsBatch) {
    library_queue(3);
    std::vector<std::optional<autoplay::Batch>> removed;
    others->top_up = [](db::Pool&, queue::RepeatMode, std::string_view) -> std::optional<autoplay::Batch> {
        return autoplay::Batch{3, 0};
    };
    others->remove_abandoned_batch = [&](const std::optional<autoplay::Batch>& b, db::Pool&) { removed.push_back(b); };
    const auto rows = queue_rows();
    const auto before = logged("step superseded by a newer selection");
    StepOutcome outcome = StepOutcome::Started;
    overtake_while_waiting([&] { outcome = player_actions::next(app, "tray"); });
    EXPECT_EQ(outcome, StepOutcome::Nothing);
    EXPECT_EQ(logged("step superseded by a newer selection"), before + 1);
    EXPECT_EQ(cursor(), "0");
    EXPECT_EQ(queue_rows(), rows);
    EXPECT_TRUE(sent().empty());
    ASSERT_EQ(removed.size(), 1U);
    EXPECT_EQ(removed[0], (autoplay::Batch{3, 0}));
}

TEST_F(StepsTest, TwoQuickNextsAdvanceInOrder) {
    library_queue(4);
    EXPECT_EQ(player_actions::next(app, "taskbar"), StepOutcome::Started);
    EXPECT_EQ(player_actions::next(app, "taskbar"), StepOutcome::Started);
    EXPECT_EQ(cursor(), "2");
    const auto cmds = sent();
    ASSERT_EQ(cmds.size(), 2U);
    const auto first = test::as_library_load(cmds[0]);
    const auto second = test::as_library_load(cmds[1]);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->track_id, 2);
    EXPECT_EQ(second->track_id, 3);
    EXPECT_LT(first->intent, second->intent);
}

TEST_F(StepsTest, JumpClampsThePositionIntoTheQueue) {
    struct Case {
        std::int64_t position;
        std::int64_t track;
        const char* cursor_after;
    };
    const Case cases[] = {{1, 2, "1"}, {99, 3, "2"}, {-4, 1, "0"}};
    library_queue(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(player_actions::jump_to(app, *pool, c.position, "mpd"), StepOutcome::Started);
        const auto load = only_load();
        ASSERT_TRUE(load);
        EXPECT_EQ(load->track_id, c.track);
        EXPECT_EQ(cursor(), c.cursor_after);
    }
}

TEST_F(StepsTest, JumpInAnEmptyQueueOrOvertakenChangesNothing) {
    EXPECT_EQ(player_actions::jump_to(app, *pool, 0, "mpd"), StepOutcome::Nothing);
    EXPECT_TRUE(sent().empty());

    library_queue(3);
    set_cursor(1);
    const auto rows = queue_rows();
    const auto before = logged("jump superseded by a newer selection");
    StepOutcome outcome = StepOutcome::Started;
    overtake_while_waiting([&] { outcome = player_actions::jump_to(app, *pool, 2, "mpd"); });
    EXPECT_EQ(outcome, StepOutcome::Nothing);
    EXPECT_EQ(logged("jump superseded by a newer selection"), before + 1);
    EXPECT_EQ(cursor(), "1");
    EXPECT_EQ(queue_rows(), rows);
    EXPECT_TRUE(sent().empty());
}

TEST_F(StepsTest, WithoutAnActiveProfileAStepLogsAndDoesNothing) {
    library_queue(2);
    auto closed = state->profile_slot().replace(std::nullopt);
    const auto before = logged("player action: no profile pool");
    EXPECT_EQ(player_actions::next(app, "taskbar"), StepOutcome::Nothing);
    EXPECT_EQ(logged("player action: no profile pool"), before + 1);
    EXPECT_TRUE(sent().empty());
}

// A surface has nobody to answer: each failure is its own record, a refused load
// counts as started (the entry was announced), and a failed restart is still the
// restart the listener asked for.
TEST_F(StepsTest, SurfaceFailuresAreLoggedUnderTheirOwnRecords) {
    library_queue(3);
    for (const auto& [queue_of, record] :
         {std::pair{&player_actions::Collaborators::podcast, "episode player action: advance failed"},
          std::pair{&player_actions::Collaborators::remote, "remote player action: advance failed"}}) {
        auto& q = (*others).*queue_of;
        q.is_active = [] { return true; };
        q.step = [](std::uint64_t, StepDirection) -> tl::expected<bool, std::string> {
            return tl::unexpected(std::string("gone"));
        };
        const auto before = logged(record);
        EXPECT_EQ(player_actions::next(app, "tray"), StepOutcome::Nothing) << record;
        EXPECT_EQ(logged(record), before + 1) << record;
        q.is_active = [] { return false; };
    }

    sql("CREATE TRIGGER refuse_cursor BEFORE UPDATE ON profile_setting WHEN NEW.key = 'queue.current_index' "
        "BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
    auto before = logged("player action: cursor write failed");
    EXPECT_EQ(player_actions::next(app, "taskbar"), StepOutcome::Nothing);
    EXPECT_EQ(player_actions::jump_to(app, *pool, 2, "mpd"), StepOutcome::Nothing);
    EXPECT_EQ(logged("player action: cursor write failed"), before + 2);
    EXPECT_TRUE(sent().empty());
    sql("DROP TRIGGER refuse_cursor");

    close_decoder();
    EXPECT_EQ(player_actions::jump_to(app, *pool, 1, "mpd"), StepOutcome::Started);
    EXPECT_EQ(cursor(), "1");
    set_player(audio::PlayerState::Playing);
    set_position(10'000);
    before = logged("tray previous: restart failed");
    EXPECT_EQ(player_actions::previous(app, "tray"), StepOutcome::Restarted);
    EXPECT_EQ(logged("tray previous: restart failed"), before + 1);
}

}  // namespace
}  // namespace larkspin::test
