// Taking over a playback handed over by another program: which files are left,
// where playback starts, and how the engine is told (load, seek, pause), with a
// request overtaken meanwhile leaving the player alone.
#include "app/external_playback/take_over.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/audio/playback_state.hpp"
#include "fixture.hpp"

namespace larkspin::external_playback {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<fs::path>;

// Covers continuing another program's playback in two steps: first the handed list is reduced to
// the files that can still play, with a new start index and position, then the result goes to a
// file session or to the library play. The helper below builds the handed record from plain
// values. A file session gets its position within the load, while the library play needs a seek
// afterwards; in both cases a pause comes last if the other program was paused. A take-over whose
// intent is outdated succeeds without touching the player.
Handoff handed(const Paths& paths, std::uint64_t index, std::uint64_t position_ms, bool playing) {
    Handoff handoff;
    handoff.version = 1;
    for (const auto& p : paths) handoff.paths.push_back(p.string());
    handoff.index = index;
    handoff.position_ms = position_ms;
    handoff.playing = playing;
    return handoff;
}

// The files hold a single letter, which is enough because the tests look at the commands sent and
// at the session, not at sound.
struct TakeOver : ::testing::Test {
    test::ExternalPlayer player;

    // A file the scanner takes for audio by its name; its content is never decoded here.
    fs::path audio_named(const std::string& name) {
        const auto file = player.dir.path() / name;
        std::ofstream(file) << "x";
        return file;
    }
};

TEST_F(TakeOver, WhatIsLeftAndWhereItStarts) {
    const auto a = audio_named("a.flac");
    const auto b = audio_named("b.mp3");
    const auto c = audio_named("c.flac");
    const auto text = player.dir.path() / "notes.txt";
    std::ofstream(text) << "x";
    const auto gone = player.dir.path() / "gone.flac";
    const auto folder = player.dir.path() / "folder.flac";
    // A folder with an audio ending: the name alone would let it through, so this shows that the
    // type of the entry is checked too.
    fs::create_directory(folder);

    struct Case {
        const char* name;
        Paths paths;
        // Counts in the list as handed over, whereas `start` below counts in the reduced list.
        std::uint64_t index;
        Paths files;
        std::size_t start;
        std::uint64_t start_ms;
    };
    // In the second case index 1 is the missing file; the next one left is b, which stands at 1
    // once the gap is closed. The position of 900 belonged to the missing file, so it becomes 0.
    // It is kept only where the current file itself is still there.
    const Case cases[] = {
        {"the current file is there", {a, b, c}, 1, {a, b, c}, 1, 900},
        {"the current file is gone: the next one, from its start", {a, gone, b, c}, 1, {a, b, c}, 1, 0},
        {"nothing playable after it: the last playable one", {a, b, gone, text}, 2, {a, b}, 1, 0},
        {"an index past the list: the last one", {a, b}, 7, {a, b}, 1, 0},
        {"no audio, no folders", {text, folder, a}, 0, {a}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto list = playable_handoff(handed(c.paths, c.index, 900, true));
        ASSERT_TRUE(list);
        EXPECT_EQ(list->files, c.files);
        EXPECT_EQ(list->start_index, c.start);
        EXPECT_EQ(list->start_ms, c.start_ms);
    }
    EXPECT_FALSE(playable_handoff(handed({gone, text}, 0, 0, true)));
    EXPECT_FALSE(playable_handoff(handed({}, 0, 0, true)));
}

TEST_F(TakeOver, OutsideFilesContinueAsAFileSessionAtThePositionPausedWhenTheyWere) {
    const auto a = audio_named("a.flac");
    const auto b = audio_named("b.mp3");
    const std::uint64_t intent = player.engine->state().new_intent();
    ASSERT_TRUE(take_over(*player.services, handed({a, b}, 1, 4200, false), intent));

    const auto cmds = player.sent();
    // The load must come before the pause: the other way round, the load would start playing after
    // the pause had been handled. There is no seek, as the load carries the position.
    ASSERT_EQ(cmds.size(), 2U);
    const auto load = test::file_load(cmds[0]);
    ASSERT_TRUE(load);
    EXPECT_EQ(load->path, b);
    EXPECT_EQ(load->start_ms, 4200U);
    EXPECT_EQ(load->intent, intent);
    EXPECT_TRUE(cmds[1].as<audio::AudioCmd::Pause>());
    ASSERT_TRUE(player.services->files->snapshot());
    EXPECT_EQ(*player.services->files->snapshot(), (queue::DetachedState<fs::path>{{a, b}, 1}));
    EXPECT_TRUE(player.plays().empty());
}

TEST_F(TakeOver, LibraryFilesReplaceTheQueueThenSeekAndPause) {
    const auto a = audio_named("a.flac");
    const auto b = audio_named("b.mp3");
    const auto id_a = player.add_library_track(a);
    const auto id_b = player.add_library_track(b);
    const std::uint64_t intent = player.engine->state().new_intent();
    // The fake library play claims as the real one does.
    player.services->play_tracks = [&](const LibraryPlayRequest& request) {
        player.library_plays.push_back(request);
        // Claims the player for this request. The take-over sends its seek and pause only while
        // its own intent still holds the claim.
        player.engine->state().commit_intent(request.intent);
        return tl::expected<void, AppError>{};
    };
    ASSERT_TRUE(take_over(*player.services, handed({a, b}, 1, 4200, false), intent));

    ASSERT_EQ(player.library_plays.size(), 1U);
    const auto& request = player.library_plays[0];
    EXPECT_EQ(request.track_ids, (std::vector<std::int64_t>{id_a, id_b}));
    EXPECT_EQ(request.start_index, 1);
    EXPECT_EQ(request.source_type, "manual");
    // Tracks that were queued by hand go as well, so the handed-over list is what plays.
    EXPECT_TRUE(request.discard_hand_queued);
    EXPECT_EQ(request.intent, intent);
    const auto cmds = player.sent();
    // The library request has no position, so a seek follows it, and then the pause.
    ASSERT_EQ(cmds.size(), 2U);
    ASSERT_TRUE(cmds[0].as<audio::AudioCmd::Seek>());
    EXPECT_EQ(cmds[0].as<audio::AudioCmd::Seek>()->position_ms, 4200U);
    EXPECT_TRUE(cmds[1].as<audio::AudioCmd::Pause>());
    EXPECT_FALSE(player.services->files->is_active());

    // Playing, from the start of the current file: neither seek nor pause.
    ASSERT_TRUE(take_over(*player.services, handed({a, b}, 0, 0, true), player.engine->state().new_intent()));
    // Position 0 while playing needs no correction, so nothing follows the library play.
    EXPECT_TRUE(player.sent().empty());
}

TEST_F(TakeOver, ATakeOverOvertakenByANewerRequestLeavesThePlayerAlone) {
    const auto a = audio_named("a.flac");
    const std::uint64_t intent = player.engine->state().new_intent();
    // Draws a second, higher intent and commits it, which makes the first one outdated before it
    // is used.
    player.engine->state().commit_intent(player.engine->state().new_intent());
    ASSERT_TRUE(take_over(*player.services, handed({a}, 0, 4200, false), intent));
    EXPECT_TRUE(player.sent().empty());  // no load, and no pause of the newer request's playback
    EXPECT_FALSE(player.services->files->is_active());
}

// Unlike being overtaken, having no playable file left is reported as an error.
TEST_F(TakeOver, NothingLeftToPlayFails) {
    const auto taken = take_over(*player.services, handed({player.dir.path() / "gone.flac"}, 0, 0, false),
                                 player.engine->state().new_intent());
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().to_string(), "no handed-over file is left to play");
    EXPECT_TRUE(player.sent().empty());
}

}  // namespace
}  // namespace larkspin::external_playback
