// What the control surfaces may offer, read from a real profile's queue and the
// engine's load record: next and previous only where a skip starts another entry
// of the queue it goes to, play where a resume finds something, pause and seek
// only for what is loaded (and seek not in a live station).
#include "app/player_actions/abilities.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/audio/sources/url_stream.hpp"
#include "app/player_actions/fixture.hpp"

namespace larkspin::test {
namespace {

using player_actions::Abilities;

class AbilitiesTest : public PlayerActionsTest {};

TEST_F(AbilitiesTest, NextAndPreviousOnlyWhereTheLibraryQueueHasAnotherEntry) {
    EXPECT_EQ(player_actions::abilities(app), Abilities{}) << "an empty queue offers nothing";
    library_queue(3);
    struct Case {
        const char* name;
        std::int64_t cursor;
        const char* repeat;
        const char* autoplay;
        bool next;
        bool previous;
    };
    const Case cases[] = {
        {"first", 0, "off", "0", true, false},
        {"middle", 1, "off", "0", true, true},
        {"last", 2, "off", "0", false, true},
        {"last, repeat all", 2, "all", "0", true, true},
        {"first, repeat all", 0, "all", "0", true, true},
        {"repeat one plays the same entry again", 1, "one", "0", false, false},
        {"last with auto-play, which tops the queue up", 2, "off", "1", true, true},
    };
    for (const auto& c : cases) {
        set_cursor(c.cursor);
        set_setting("player.repeat_mode", c.repeat);
        sql(std::string("INSERT OR REPLACE INTO profile_setting (key, value, value_type, updated_at) VALUES "
                        "('playback.autoplay', '") + c.autoplay + "', 'bool', 0)");
        const auto got = player_actions::abilities(app);
        EXPECT_EQ(got.next, c.next) << c.name;
        EXPECT_EQ(got.previous, c.previous) << c.name;
        // Idle with a queue: play starts the current entry.
        EXPECT_TRUE(got.play) << c.name;
        EXPECT_FALSE(got.pause) << c.name;
        EXPECT_FALSE(got.seek) << c.name;
    }
}

TEST_F(AbilitiesTest, AnActiveDetachedQueueAnswersForTheSkips) {
    library_queue(3);
    set_cursor(1);
    bool files_active = true;
    others->files.is_active = [&] { return files_active; };
    others->files.can_step = [](queue::StepDirection d) { return d == queue::StepDirection::Previous; };
    auto got = player_actions::abilities(app);
    EXPECT_FALSE(got.next);
    EXPECT_TRUE(got.previous);
    // A queue that cannot tell beforehand lets every skip be tried.
    others->files.can_step = nullptr;
    got = player_actions::abilities(app);
    EXPECT_TRUE(got.next);
    EXPECT_TRUE(got.previous);
    files_active = false;
    set_cursor(2);
    EXPECT_FALSE(player_actions::abilities(app).next);
}

TEST_F(AbilitiesTest, PauseAndSeekFollowWhatIsLoaded) {
    struct Case {
        const char* name;
        audio::PlayerState state;
        bool station;
        bool pause;
        bool seek;
    };
    const Case cases[] = {
        {"a track plays", audio::PlayerState::Playing, false, true, true},
        {"a track is paused", audio::PlayerState::Paused, false, true, true},
        {"a track loads", audio::PlayerState::Loading, false, true, true},
        {"a station plays", audio::PlayerState::Playing, true, true, false},
        {"the track ended", audio::PlayerState::Ended, false, false, false},
        {"stopped", audio::PlayerState::Idle, false, false, false},
    };
    for (const auto& c : cases) {
        if (c.station) {
            audio::LoadInfo info;
            info.track_id = -2;
            engine->state().record_load(audio::url_load(
                audio::UrlStream{"http://radio/x", std::nullopt, false, std::nullopt}, std::move(info), nullptr, 1));
        } else {
            engine->state().record_load(test::library_load({"/music/1.flac", 1, 200'000, 0, "album", 1, {}, 1}));
        }
        set_player(c.state);
        const auto got = player_actions::abilities(app);
        EXPECT_EQ(got.pause, c.pause) << c.name;
        EXPECT_EQ(got.seek, c.seek) << c.name;
        // Whatever is loaded can be played.
        if (c.pause) {
            EXPECT_TRUE(got.play) << c.name;
        }
    }
}

}  // namespace
}  // namespace larkspin::test
