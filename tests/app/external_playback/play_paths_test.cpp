// Paths handed in from outside: outside files become a detached queue that plays
// with next and previous, library files go to the library play, and a request
// that was overtaken gives way.
#include "app/external_playback/play_paths.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "app/external_playback/file_session.hpp"
#include "core/audio/playback_state.hpp"
#include "fixture.hpp"
#include "support/log_capture.hpp"

namespace larkspin::external_playback {
namespace {

using Load = test::FileLoad;
using test::file_load;
using queue::StepDirection;

// Drives the entry points for playing given paths, stepping, jumping and reloading against a test
// player whose commands, library plays and queue clears can be read back. A request carries an
// intent number; it goes ahead only if no newer one has claimed the player, and one that is
// overtaken reports success but changes nothing lasting. Files that are not audio are dropped
// first. The rest go to the library play if the active profile has them as available tracks, and
// otherwise become one file session. Reading the sent commands also removes them, so tests often
// drain the channel before the action they check.
struct PlayPaths : ::testing::Test {
    test::ExternalPlayer player;
    const Services& services() { return *player.services; }
};

TEST_F(PlayPaths, OutsideFilesPlayAsADetachedQueueThatStepsBothWays) {
    const auto a = player.make_audio("a.flac", "First");
    const auto b = player.make_audio("b.mp3", "Second");
    const auto c = player.make_audio("c.wav", "Third");
    ASSERT_TRUE(play_paths(services(), {a, b, c}));

    Load load = player.one_load();
    EXPECT_EQ(load.path, a);
    // The title comes from the file's tag, not its name, which is a.flac.
    EXPECT_EQ(load.title, "First");
    EXPECT_TRUE(load.is_file);
    EXPECT_EQ(load.track_id, -1);
    EXPECT_EQ(load.start_ms, 0U);
    // The generated audio lasts about 300 ms; the margin leaves room for formats whose length is
    // not exact.
    EXPECT_NEAR(static_cast<double>(load.duration_ms), 300.0, 60.0);
    EXPECT_EQ(load.intent, player.claimed_intent());
    // Starting a session clears the other queues once, so that two queues do not both claim what
    // comes next.
    EXPECT_EQ(player.other_queue_clears, 1);
    EXPECT_TRUE(player.plays().empty());
    ASSERT_TRUE(player.services->files->snapshot());
    EXPECT_EQ(player.services->files->snapshot()->items, (std::vector<std::filesystem::path>{a, b, c}));

    // A step is a request like any other and needs a fresh intent; an old one would be treated as
    // overtaken.
    auto next = step(services(), player.engine->state().new_intent(), StepDirection::Next);
    ASSERT_TRUE(next);
    EXPECT_TRUE(*next);
    load = player.one_load();
    EXPECT_EQ(load.path, b);
    EXPECT_EQ(load.title, "Second");
    EXPECT_EQ(load.track_id, -2);  // each load a new, lower id

    ASSERT_TRUE(step(services(), player.engine->state().new_intent(), StepDirection::Previous));
    load = player.one_load();
    EXPECT_EQ(load.path, a);
    // The first file had -1 when it was first loaded and has -3 now: the id marks the load, not
    // the file.
    EXPECT_EQ(load.track_id, -3);
}

// On the last of two files, "all" wraps from index 1 to 0, while "one" plays b again in either
// direction. With "off" there is no next file: the step answers false, sends Stop and ends the
// session.
TEST_F(PlayPaths, StepsFollowTheProfilesRepeatMode) {
    const auto a = player.make_audio("a.flac", "A");
    const auto b = player.make_audio("b.flac", "B");
    struct Case {
        const char* repeat;
        StepDirection direction;
        bool handled;
        std::optional<std::filesystem::path> plays;  // none: Stop
    };
    // Every case starts on the last file, b.
    const Case cases[] = {
        {"off", StepDirection::Next, false, std::nullopt},
        {"off", StepDirection::Previous, true, a},
        {"all", StepDirection::Next, true, a},
        {"one", StepDirection::Next, true, b},
        {"one", StepDirection::Previous, true, b},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.repeat) + (c.direction == StepDirection::Next ? " next" : " previous"));
        player.set_repeat(c.repeat);
        // Started anew in every round, since the "off" case ends the session and other cases move
        // it to a.
        ASSERT_TRUE(start_file_session(services(), {a, b}, 1, 0, player.engine->state().new_intent()));
        // Discards the start's own load, so the single command counted below is the step's.
        player.sent();
        auto stepped = step(services(), player.engine->state().new_intent(), c.direction);
        ASSERT_TRUE(stepped);
        EXPECT_EQ(*stepped, c.handled);
        auto cmds = player.sent();
        ASSERT_EQ(cmds.size(), 1U);
        if (c.plays) {
            ASSERT_TRUE(file_load(cmds[0]));
            EXPECT_EQ(file_load(cmds[0])->path, *c.plays);
            EXPECT_EQ(file_load(cmds[0])->start_ms, 0U);
        } else {
            EXPECT_TRUE(cmds[0].as<audio::AudioCmd::Stop>());
            EXPECT_FALSE(player.services->files->is_active());
        }
    }
}

TEST_F(PlayPaths, LibraryFilesGoToTheLibraryPlay) {
    const auto a = player.make_audio("lib/a.flac", "A");
    const auto b = player.make_audio("lib/b.flac", "B");
    const std::int64_t id_b = player.add_library_track(b);
    const std::int64_t id_a = player.add_library_track(a);
    // Given as b then a, which is not the order of their names, to show that the request keeps the
    // order of the paths.
    ASSERT_TRUE(play_paths(services(), {b, a}));

    const auto plays = player.plays();
    ASSERT_EQ(plays.size(), 1U);
    EXPECT_EQ(plays[0].track_ids, (std::vector<std::int64_t>{id_b, id_a}));
    EXPECT_EQ(plays[0].source_type, "manual");
    EXPECT_EQ(plays[0].source_id, std::nullopt);
    EXPECT_EQ(plays[0].start_index, 0);
    EXPECT_EQ(plays[0].album_ordered, std::nullopt);
    // The request carries the intent most recently drawn, so the library play can tell whether it
    // has been overtaken.
    EXPECT_EQ(plays[0].intent, player.engine->state().intent_counter.load());
    EXPECT_FALSE(player.services->files->is_active());
    EXPECT_TRUE(player.sent().empty());
}

// The list is not split: one file that the library cannot play sends them all to the file session,
// in the order given. A track marked unavailable counts as outside, and so does any track when no
// profile is active.
TEST_F(PlayPaths, AnyFileOutsideTheLibraryMakesThemAllAFileSession) {
    const auto in_library = player.make_audio("lib/a.flac", "A");
    const auto gone = player.make_audio("lib/gone.flac", "Gone");
    const auto outside = player.make_audio("b.flac", "B");
    player.add_library_track(in_library);
    player.add_library_track(gone, /*available=*/false);
    struct Case {
        const char* name;
        std::vector<std::filesystem::path> paths;
        bool profile_active;
    };
    const Case cases[] = {
        {"one outside file", {in_library, outside}, true},
        {"one unavailable library track", {in_library, gone}, true},
        {"no active profile", {in_library}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        player.profile_active = c.profile_active;
        ASSERT_TRUE(play_paths(services(), c.paths));
        EXPECT_TRUE(player.plays().empty());
        ASSERT_TRUE(player.services->files->snapshot());
        EXPECT_EQ(player.services->files->snapshot()->items, c.paths);
        // Taking the load here also leaves the channel empty for the next case.
        EXPECT_EQ(player.one_load().path, c.paths.front());
    }
}

TEST_F(PlayPaths, NothingPlayableIsRefused) {
    const auto text = player.dir.path() / "notes.txt";
    std::ofstream(text) << "not audio";
    // An empty list and a list with nothing playable (a text file and a missing one) fail with the
    // same message.
    for (const auto& paths : {std::vector<std::filesystem::path>{}, {text, player.dir.path() / "missing.flac"}}) {
        auto played = play_paths(services(), paths);
        ASSERT_FALSE(played);
        EXPECT_EQ(played.error().to_string(), "no audio file to play");
    }
    EXPECT_TRUE(player.sent().empty());
    EXPECT_FALSE(player.services->files->is_active());
}

TEST_F(PlayPaths, AnOlderRequestGivesWayToANewerOne) {
    const auto a = player.make_audio("a.flac", "A");
    const auto b = player.make_audio("b.flac", "B");
    // The first request drew its intent, then was slow (a large folder); the
    // second one started later but claimed first.
    const std::uint64_t older = player.engine->state().new_intent();
    ASSERT_TRUE(play_paths(services(), {b}));
    EXPECT_EQ(player.one_load().path, b);

    const auto before = test::LogCapture::instance().count("file session superseded before it started");
    // Being overtaken is not an error: the call succeeds and only the log tells that nothing
    // started.
    ASSERT_TRUE(start_files(services(), {a}, older));
    EXPECT_EQ(test::LogCapture::instance().count("file session superseded before it started"), before + 1);
    EXPECT_TRUE(player.sent().empty());
    EXPECT_EQ(player.services->files->current(), b);
    // Still 1, from playing b. The older request gave way before it reached the clearing, so it
    // could not disturb the newer one's queues.
    EXPECT_EQ(player.other_queue_clears, 1);

    // An overtaken step changes nothing either.
    auto stepped = step(services(), older, StepDirection::Next);
    ASSERT_TRUE(stepped);
    // False means that this step moved nothing.
    EXPECT_FALSE(*stepped);
    EXPECT_TRUE(player.sent().empty());
    EXPECT_EQ(player.services->files->current(), b);
}

TEST_F(PlayPaths, ARequestOvertakenWhileItsFileStartsTakesItsSessionBack) {
    const auto a = player.make_audio("a.flac", "A");
    // A newer request claims without waiting for the action lock while this one
    // is starting (here: as it clears the other queues).
    player.services->clear_other_queues = [this] { player.engine->state().newest_intent.fetch_add(10); };
    const auto before = test::LogCapture::instance().count("file session superseded while starting; rolled it back");
    ASSERT_TRUE(play_paths(services(), {a}));
    EXPECT_EQ(test::LogCapture::instance().count("file session superseded while starting; rolled it back"), before + 1);
    // Only the session is undone. Leaving it would show files as current while the newer request
    // plays something else.
    EXPECT_FALSE(player.services->files->is_active());
    // The load went out, but the decoder drops it for its old intent; no Stop
    // takes the player from the newer request.
    EXPECT_EQ(player.one_load().path, a);
}

TEST_F(PlayPaths, AFailedStartLeavesNoSessionBehind) {
    const auto a = player.make_audio("a.flac", "A");
    const auto b = player.make_audio("b.flac", "B");
    ASSERT_TRUE(play_paths(services(), {a, b}));
    player.sent();

    // The decoder is gone: the step's load cannot be sent.
    player.decoder = audio::CommandReceiver{};
    auto stepped = step(services(), player.engine->state().new_intent(), StepDirection::Next);
    ASSERT_FALSE(stepped);
    EXPECT_NE(stepped.error().to_string().find("audio command channel closed"), std::string::npos);
    // The session had started well and is dropped by the failed step, so it does not name a file
    // that was not loaded.
    EXPECT_FALSE(player.services->files->is_active());

    auto started = play_paths(services(), {a, b});
    ASSERT_FALSE(started);
    EXPECT_NE(started.error().to_string().find("audio command channel closed"), std::string::npos);
    EXPECT_FALSE(player.services->files->is_active());
}

TEST_F(PlayPaths, AFileDeletedAfterTheStartIsStillSentToTheDecoder) {
    const auto a = player.make_audio("a.flac", "A");
    const auto b = player.make_audio("b.flac", "Tagged B");
    ASSERT_TRUE(play_paths(services(), {a, b}));
    player.sent();
    // Removed between the start and the step, so b was accepted into the session while it still
    // existed.
    std::filesystem::remove(b);
    auto stepped = step(services(), player.engine->state().new_intent(), StepDirection::Next);
    ASSERT_TRUE(stepped);
    // Counts as handled: the step does not check the file again but leaves a failure to open it to
    // the decoder.
    EXPECT_TRUE(*stepped);
    const Load load = player.one_load();
    EXPECT_EQ(load.path, b);
    EXPECT_EQ(load.title, "b");  // the file name: the tags are gone with the file
    EXPECT_EQ(load.duration_ms, 0U);
}

TEST_F(PlayPaths, PlayCurrentLoadsTheSessionsCurrentFileFromTheGivenPosition) {
    ASSERT_TRUE(play_current(services(), 500, player.claimed_intent()));  // no session: nothing sent
    EXPECT_TRUE(player.sent().empty());

    const auto a = player.make_audio("a.flac", "A");
    const auto b = player.make_audio("b.flac", "B");
    // Puts the session in place directly, without starting it, so the load below can only come
    // from the call under test.
    player.services->files->install({a, b}, 1);
    ASSERT_TRUE(play_current(services(), 1500, 7));
    const Load load = player.one_load();
    EXPECT_EQ(load.path, b);
    EXPECT_EQ(load.title, "B");
    EXPECT_EQ(load.start_ms, 1500U);
    // The number passed in is used as it is; this call draws no intent.
    EXPECT_EQ(load.intent, 7U);
    EXPECT_LT(load.track_id, 0);
}

TEST_F(PlayPaths, JumpsPlayTheChosenFileOfAnActiveSession) {
    const std::uint64_t claimed = player.claimed_intent();
    ASSERT_TRUE(jump(services(), 2));  // no session: nothing at all
    EXPECT_TRUE(player.sent().empty());
    // Without a session the jump must not claim anything either, or it would overtake a request
    // that is still starting.
    EXPECT_EQ(player.claimed_intent(), claimed);

    std::vector<std::filesystem::path> files;
    for (const char* name : {"1.flac", "2.flac", "3.flac", "4.flac"}) files.push_back(player.make_audio(name, name));
    ASSERT_TRUE(play_paths(services(), files));
    player.sent();
    // An index past the end goes to the last file: 99 with four files gives index 3.
    ASSERT_TRUE(jump(services(), 99));
    const Load load = player.one_load();
    EXPECT_EQ(load.path, files[3]);
    EXPECT_EQ(load.intent, player.claimed_intent());
    EXPECT_EQ(player.services->files->current_index(), 3U);
}

}  // namespace
}  // namespace larkspin::external_playback
