// status, the transport commands, the volume and the options, against the real
// engine state, player actions and stored settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/audio/sources/library_load.hpp"
#include "mpd_fixture.hpp"
#include "support/program.hpp"

namespace larkspin::test {
namespace {

using PlaybackCommandsTest = MpdCommandsTest;

// The track ids of the loads and the targets of the seeks sent, in order, as
// "load 2", "seek 30000", "pause", ...
std::vector<std::string> playback_sent_names(const std::vector<audio::AudioCmd>& cmds) {
    // Commands of other kinds are skipped, so an equal list shows the order of the kinds named
    // here and not that nothing else was sent. Loads and seeks carry their number; a volume
    // command shows no value, so its level has to be checked in the engine state or the settings.
    std::vector<std::string> out;
    for (const auto& cmd : cmds) {
        if (const auto load = test::as_library_load(cmd))
            out.push_back("load " + std::to_string(load->track_id));
        else if (const auto* seek = cmd.as<audio::AudioCmd::Seek>())
            out.push_back("seek " + std::to_string(seek->position_ms));
        else if (cmd.as<audio::AudioCmd::Pause>())
            out.emplace_back("pause");
        else if (cmd.as<audio::AudioCmd::Resume>())
            out.emplace_back("resume");
        else if (cmd.as<audio::AudioCmd::Stop>())
            out.emplace_back("stop");
        else if (cmd.as<audio::AudioCmd::SetVolume>())
            out.emplace_back("volume");
    }
    return out;
}

// The volume is kept as a fraction and shown as a whole percentage: 0.125 is 12.5 percent and must
// read 13, so the half is rounded up rather than cut off. 0.125 has an exact binary form, which
// keeps the expected digit free of float error.
TEST_F(PlaybackCommandsTest, StatusWhileStoppedAndEmpty) {
    engine->state().volume.store(0.125F);
    EXPECT_EQ(wire("status"),
              "volume: 13\nrepeat: 0\nrandom: 0\nsingle: 0\nconsume: 0\nplaylist: 0\nplaylistlength: 0\n"
              "state: stop\n");
    // A stopped engine that still stands on a track reports the song but no time.
    library_queue(3);
    // The cursor is a zero-based position, so 2 is the third row, the one that holds track 3.
    // Cursor and current track agree here, as they do after an ordinary load.
    set_cursor(2);
    set_current_track(3);
    EXPECT_EQ(keys_of("status"), "volume,repeat,random,single,consume,playlist,playlistlength,state,song,songid");
    EXPECT_EQ(value_of("status", "songid"), "3");
    // Nothing loaded since the start or a profile switch: the cursor's entry is
    // still the song, under its queue row's own id, which playid takes (currentsong
    // waits for a load). Audio without a library row (an episode, an outside file)
    // has no song in the queue.
    set_current_track(0);
    // Moving the row ids away from the track ids tells the two apart: the row at position 2 now
    // has id 43 but still holds track 3. Without the shift both would be 3, and a status that
    // reported the track id as songid would pass.
    sql("UPDATE queue_item SET id = id + 40");
    EXPECT_EQ(keys_of("status"), "volume,repeat,random,single,consume,playlist,playlistlength,state,song,songid");
    EXPECT_EQ(value_of("status", "song"), "2");
    EXPECT_EQ(value_of("status", "songid"), "43");
    EXPECT_EQ(wire("currentsong"), "");
    // The id that status has just shown goes back in as a row id, and the load that follows names
    // track 3, not 43.
    EXPECT_EQ(wire("playid 43"), "");
    EXPECT_EQ(playback_sent_names(sent()), std::vector<std::string>{"load 3"});
    // A negative track id is the case of audio without a library row. Status then leaves out song
    // and songid although the cursor still stands on a valid row, where track id 0 above kept
    // them.
    set_current_track(-1);
    EXPECT_EQ(keys_of("status"), "volume,repeat,random,single,consume,playlist,playlistlength,state");
    EXPECT_EQ(wire("currentsong"), "");
    // The library track is put back first, so that the missing elapsed below comes from the
    // Loading state and not from the lack of a song.
    set_current_track(3);
    // Loading counts as stopped.
    set_player(audio::PlayerState::Loading);
    EXPECT_EQ(value_of("status", "state"), "stop");
    // The key has to be absent altogether; an elapsed of 0.000 would fail here.
    EXPECT_EQ(value_of("status", "elapsed"), std::nullopt);
}

// The numbers are chosen to show cutting instead of rounding. A length of 245'600 ms gives
// duration 245.600 but 245 in the time pair, where rounding would give 246. The position of 83'250
// ms gives elapsed 83.250 and 83 in the same pair.
TEST_F(PlaybackCommandsTest, StatusWhilePausedMidTrack) {
    add_track(1);
    add_track(2, 245'600);
    queue({1, 2});
    set_cursor(1);
    set_current_track(2);
    // The one stored mode "one" is what turns on both repeat and single in the answer below.
    set_setting("player.repeat_mode", "one");
    set_setting("player.shuffle", "true");
    // The grouping does not show in status: random is 1 whichever way the shuffle groups its
    // tracks.
    set_setting("player.shuffle_grouping", "albums");
    auto& playback = engine->state();
    // Rate and channel count supply the outer parts of "44100:f:2". In the stopped test above,
    // where neither is set, the audio line is missing.
    playback.sample_rate.store(44'100);
    playback.channels.store(2);
    playback.volume.store(0.5F);
    set_position(83'250);
    set_player(audio::PlayerState::Paused);
    EXPECT_EQ(wire("status"),
              "volume: 50\nrepeat: 1\nrandom: 1\nsingle: 1\nconsume: 0\nplaylist: 0\nplaylistlength: 2\n"
              "state: pause\nsong: 1\nsongid: 2\nelapsed: 83.250\nduration: 245.600\ntime: 83:245\n"
              "audio: 44100:f:2\n");
    // Playing with the cursor on a missing row: time of the clock only.
    set_player(audio::PlayerState::Playing);
    // After the delete one row is left, at position 0, and the second statement moves it to 5. The
    // cursor at 0 is then within a queue of length 1 but finds no row. The song index stays in the
    // answer, while songid, duration and time, which need the row or its track, drop out.
    sql("DELETE FROM queue_item WHERE position = 1");
    set_cursor(0);
    sql("UPDATE queue_item SET position = 5");
    EXPECT_EQ(keys_of("status"),
              "volume,repeat,random,single,consume,playlist,playlistlength,state,song,elapsed,audio");
}

// The modes and queue length are kept between status requests; a change that
// any other connection or process commits shows in the very next status.
TEST_F(PlaybackCommandsTest, StatusSeesEveryChangeCommittedBehindItsKeptSummary) {
    library_queue(2);
    // Packs four answers into one string: repeat, random, single, a space, then the length. "101
    // 2" is repeat and single on, random off, two entries. The values are dereferenced unchecked,
    // so all four keys have to be in the answer.
    const auto modes = [this] {
        return *value_of("status", "repeat") + *value_of("status", "random") + *value_of("status", "single") + " " +
               *value_of("status", "playlistlength");
    };
    EXPECT_EQ(modes(), "000 2");
    // Asked twice without a change in between, so a summary is already held when the first change
    // below is committed.
    EXPECT_EQ(modes(), "000 2");
    // Another connection of the profile's pool.
    set_setting("player.repeat_mode", "one");
    EXPECT_EQ(modes(), "101 2");
    // Another process on the same file.
    const auto db = pool->database_path();
    // The statement goes to the database file by its path, not through the pool, so nothing in the
    // pool's own code can announce the commit. The upsert covers both a setting that is already
    // stored and one that is not.
    test::sqlite_answer(db, "INSERT INTO profile_setting (key, value, value_type, updated_at)"
                            " VALUES ('player.shuffle', 'true', 'bool', 0)"
                            " ON CONFLICT(key) DO UPDATE SET value = excluded.value;");
    EXPECT_EQ(modes(), "111 2");
    test::sqlite_answer(db, "DELETE FROM queue_item WHERE position = 1;");
    EXPECT_EQ(modes(), "111 1");
    // Turning the mode off clears repeat and single together and leaves random alone, hence "010".
    // The length stays at the 1 left by the delete.
    set_setting("player.repeat_mode", "off");
    EXPECT_EQ(modes(), "010 1");
}

// play takes a zero-based position and playid a row id. In a fresh three-entry queue "play 2"
// therefore loads track 3, while "playid 2" loads track 2 and puts the cursor on position 1.
TEST_F(PlaybackCommandsTest, PlayAndPlayIdJumpToTheEntry) {
    library_queue(3);
    EXPECT_EQ(wire("play 2"), "");
    // sent() and announced() hand over what has gathered since their last call. The checks after
    // playid would otherwise still see the first load and the first announcement.
    EXPECT_EQ(playback_sent_names(sent()), std::vector<std::string>{"load 3"});
    EXPECT_EQ(cursor(), "2");
    EXPECT_EQ(announced(), std::vector<std::string>{"player"});

    EXPECT_EQ(wire("playid 2"), "");
    EXPECT_EQ(playback_sent_names(sent()), std::vector<std::string>{"load 2"});
    EXPECT_EQ(cursor(), "1");
    EXPECT_EQ(announced(), std::vector<std::string>{"player"});

    // With three rows the last valid position is 2, so 3 is the first one refused. A bad position
    // is answered with code 2, an unknown id with code 50; clients tell the two apart by that
    // number.
    EXPECT_EQ(wire("play 3"), "ACK [2@0] {play} Bad song index\n");
    EXPECT_EQ(wire("playid 9"), "ACK [50@0] {playid} No such song\n");
    // A refused jump must not reach the engine or wake waiting clients.
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(announced().empty());
}

// On an empty queue even position 0 lies past the end. The commands that take a position complain
// about the index, those that take an id about the song, just as on a filled queue.
TEST_F(PlaybackCommandsTest, PlayOnAnEmptyQueueIsABadIndex) {
    EXPECT_EQ(wire("play 0"), "ACK [2@0] {play} Bad song index\n");
    EXPECT_EQ(wire("seek 0 5"), "ACK [2@0] {seek} Bad song index\n");
    EXPECT_EQ(wire("seekid 1 5"), "ACK [50@0] {seekid} No such song\n");
}

TEST_F(PlaybackCommandsTest, PlayWithoutPositionResumesAndPauseFollowsItsArgument) {
    library_queue(2);
    set_current_track(1);
    // Sending a command does not move the player state in this test, so the state each command
    // should meet is set by hand before it.
    set_player(audio::PlayerState::Paused);
    EXPECT_EQ(wire("play"), "");
    EXPECT_EQ(playback_sent_names(sent()), std::vector<std::string>{"resume"});
    set_player(audio::PlayerState::Playing);
    EXPECT_EQ(wire("pause"), "");
    EXPECT_EQ(wire("pause 1"), "");
    set_player(audio::PlayerState::Paused);
    EXPECT_EQ(wire("pause 0"), "");
    EXPECT_EQ(wire("playid"), "");
    EXPECT_EQ(wire("stop"), "");
    // In order: bare pause, "pause 1", "pause 0", playid without an id, stop. A playid with no
    // argument resumes just as a bare play does, and "pause 1" pauses because of its argument.
    EXPECT_EQ(playback_sent_names(sent()), (std::vector<std::string>{"pause", "pause", "resume", "resume", "stop"}));
    // The first play is counted too, because announced() was not emptied after it: play, three
    // pauses, playid and stop make six.
    EXPECT_EQ(announced(), (std::vector<std::string>(6, "player")));
}

TEST_F(PlaybackCommandsTest, FailedPlayIsLoggedNotAnswered) {
    set_player(audio::PlayerState::Paused);
    // Dropping the receiving end of the engine's command channel makes the resume fail to send.
    decoder_rx.reset();
    // The log capture is shared through instance(), so the count is taken beforehand and compared
    // as a difference. Lines logged by earlier tests then do no harm.
    const auto before = LogCapture::instance().count("mpd play: resume failed");
    EXPECT_EQ(wire("play"), "");
    EXPECT_EQ(wire("pause 0"), "");
    // Both commands fail through the same message, "pause 0" included, so two new lines are
    // expected although only one command was named play.
    EXPECT_EQ(LogCapture::instance().count("mpd play: resume failed"), before + 2);
}

TEST_F(PlaybackCommandsTest, NextAndPreviousAnnounceThePlayerAndTheQueue) {
    library_queue(3);
    set_cursor(1);
    EXPECT_EQ(wire("next"), "");
    EXPECT_EQ(playback_sent_names(sent()), std::vector<std::string>{"load 3"});
    EXPECT_EQ(announced(), (std::vector<std::string>{"player", "playlist"}));
    // Read before previous is sent, so the 1 is the step made by next alone. A plain jump with
    // play announces no "playlist"; next does.
    EXPECT_EQ(context.changes->queue_version(), 1U);
    EXPECT_EQ(wire("previous"), "");
    EXPECT_EQ(playback_sent_names(sent()), std::vector<std::string>{"load 2"});
    EXPECT_EQ(cursor(), "1");
}

// Times arrive in seconds, with an optional fraction, and go out in milliseconds: 12.5 becomes
// 12500. The load has to be sent before the seek, or the seek would act on the track that is still
// playing.
TEST_F(PlaybackCommandsTest, SeekJumpsFirstUnlessTheEntryIsPlaying) {
    library_queue(3);
    set_cursor(0);
    set_current_track(1);
    set_player(audio::PlayerState::Playing);
    // The current entry, playing: only a seek.
    EXPECT_EQ(wire("seek 0 12.5"), "");
    EXPECT_EQ(playback_sent_names(sent()), std::vector<std::string>{"seek 12500"});
    EXPECT_EQ(announced(), std::vector<std::string>{"player"});
    // Another entry: the jump comes first, then the seek into the loading track.
    EXPECT_EQ(wire("seekid 3 30"), "");
    EXPECT_EQ(playback_sent_names(sent()), (std::vector<std::string>{"load 3", "seek 30000"}));
    EXPECT_EQ(cursor(), "2");
    // Stopped on the current entry: a jump as well.
    set_player(audio::PlayerState::Idle);
    // A negative target is raised to 0 and not refused, so "-4" seeks to the start of the track.
    EXPECT_EQ(wire("seek 2 -4"), "");
    EXPECT_EQ(playback_sent_names(sent()), (std::vector<std::string>{"load 3", "seek 0"}));
}

// The sign decides the meaning: "+5" and "-7.5" are added to the current position, a bare "3" is a
// place in the track. The position stays at 20'000 because nothing carries out the seeks, so each
// case starts there. "-25" would give -5000 and is raised to 0.
TEST_F(PlaybackCommandsTest, SeekCurMovesFromThePosition) {
    set_player(audio::PlayerState::Playing);
    set_position(20'000);
    struct Case {
        const char* line;
        const char* sent;
    };
    for (const Case& c : {Case{"seekcur +5", "seek 25000"}, Case{"seekcur -7.5", "seek 12500"},
                          Case{"seekcur -25", "seek 0"}, Case{"seekcur 3", "seek 3000"}}) {
        EXPECT_EQ(wire(c.line), "") << c.line;
        EXPECT_EQ(playback_sent_names(sent()), std::vector<std::string>{c.sent}) << c.line;
    }
}

TEST_F(PlaybackCommandsTest, VolumeIsClampedStoredAndAnnounced) {
    struct Case {
        const char* line;
        const char* volume;
    };
    // The cases run in order and build on each other. 95 plus 10 is 105 and is held at 100; 100
    // minus 200 is held at 0; 30 then starts from 0. The last two use the limits of a 32-bit
    // integer and must end at the same bounds.
    engine->state().volume.store(0.95F);
    for (const Case& c : {Case{"volume +10", "100"}, Case{"volume -200", "0"}, Case{"volume 30", "30"},
                          Case{"setvol 100", "100"}, Case{"setvol 0", "0"}, Case{"volume 2147483647", "100"},
                          Case{"volume -2147483648", "0"}}) {
        EXPECT_EQ(wire(c.line), "") << c.line;
        EXPECT_EQ(value_of("getvol", "volume"), c.volume) << c.line;
        // The level has to agree in what getvol answers and in the stored setting, which holds it
        // as a whole percentage.
        EXPECT_EQ(setting("player.volume"), c.volume) << c.line;
        EXPECT_EQ(announced(), std::vector<std::string>{"mixer"}) << c.line;
    }
    EXPECT_EQ(wire("setvol 100"), "");
    // Compared exactly, without a tolerance: 100 percent has to be full level and not a value just
    // below it.
    EXPECT_EQ(engine->state().volume.load(), 1.0F);
}

// An option command from a stored repeat mode, and what is stored and shown after.
struct RepeatCase {
    const char* before;
    const char* line;
    const char* after;
    const char* repeat_single;  // the "repeat" and "single" of status
};

// Two client flags share one stored mode: off shows as 00, all as 10, one as 11. Single without
// repeat has no mode of its own, so "single 1" from off also turns repeat on, "repeat 0" from one
// clears both, and "single 0" from one falls back to all.
TEST_F(PlaybackCommandsTest, RepeatAndSingleMapOntoTheRepeatMode) {
    const std::vector<RepeatCase> cases = {
        {"off", "repeat 1", "all", "10"},   {"one", "repeat 1", "one", "11"}, {"one", "repeat 0", "off", "00"},
        {"all", "repeat 0", "off", "00"},   {"all", "single 0", "all", "10"}, {"one", "single 0", "all", "10"},
        {"off", "single 0", "off", "00"},   {"off", "single 1", "one", "11"}, {"all", "single 1", "one", "11"},
    };
    for (const auto& c : cases) {
        set_setting("player.repeat_mode", c.before);
        // Empties the timeline first, so the check further down sees the events of this command
        // alone.
        take_timeline();
        EXPECT_EQ(wire(c.line), "") << c.line << " from " << c.before;
        EXPECT_EQ(setting("player.repeat_mode"), c.after) << c.line << " from " << c.before;
        // A missing key becomes "?" and fails the comparison with readable text, where
        // dereferencing an empty optional would be undefined.
        EXPECT_EQ(value_of("status", "repeat").value_or("?") + value_of("status", "single").value_or("?"),
                  c.repeat_single)
            << c.line << " from " << c.before;
        EXPECT_EQ(announced(), std::vector<std::string>{"options"}) << c.line;
        // The number after "@" is the queue version when the event was heard. It stays 0 through
        // all the cases because an option change does not move the queue version.
        EXPECT_EQ(take_timeline(), std::vector<std::string>{"player:options-changed@0"}) << c.line;
    }
    set_setting("player.repeat_mode", "all");
    // Starting from "all" shows that the refusal leaves the stored mode alone; had oneshot been
    // taken for 1 or 0, the mode would be "one" or the announcement list would not be empty.
    EXPECT_EQ(wire("single oneshot"), "ACK [2@0] {single} oneshot single is not supported\n");
    EXPECT_EQ(setting("player.repeat_mode"), "all");
    EXPECT_TRUE(announced().empty());
}

TEST_F(PlaybackCommandsTest, RandomKeepsTheGroupingAndReordersTheQueue) {
    for (std::int64_t id = 1; id <= 6; ++id) add_track(id);
    queue({1, 2, 3, 4, 5, 6});
    set_setting("player.shuffle_grouping", "albums");
    set_cursor(2);
    EXPECT_EQ(wire("random 1"), "");
    EXPECT_EQ(setting("player.shuffle"), "true");
    EXPECT_EQ(setting("player.shuffle_grouping"), "albums");
    // The engine holds the shuffle as a number: 2 for grouping by albums, 1 by tracks as the next
    // test shows, 0 for off.
    EXPECT_EQ(engine->state().shuffle_mode.load(), 2);
    // Turning random on saves the order the queue had, and "random 0" below uses it to put 1 to 6
    // back and then removes it.
    EXPECT_NE(setting("queue.preshuffle"), "<none>");
    // The cursor stood on position 2, track 3, and that track is moved to the front. The order of
    // the rest is random, so just the first character is compared, which works while the ids have
    // one digit.
    EXPECT_EQ(queue_tracks().substr(0, 1), "3");
    EXPECT_EQ(value_of("status", "random"), "1");
    EXPECT_EQ(announced(), (std::vector<std::string>{"options", "playlist"}));
    // Both events carry version 0: the interface is told of the new order before the queue version
    // moves.
    EXPECT_EQ(take_timeline(), (std::vector<std::string>{"player:options-changed@0", "player:queue-changed@0"}));

    EXPECT_EQ(wire("random 0"), "");
    EXPECT_EQ(setting("player.shuffle"), "false");
    EXPECT_EQ(setting("player.shuffle_grouping"), "albums");
    EXPECT_EQ(engine->state().shuffle_mode.load(), 0);
    EXPECT_EQ(queue_tracks(), "1,2,3,4,5,6");
    EXPECT_EQ(setting("queue.preshuffle"), "<none>");
    EXPECT_EQ(value_of("status", "random"), "0");
}

TEST_F(PlaybackCommandsTest, RandomWithoutAStoredGroupingShufflesByTrack) {
    library_queue(3);
    // With the row gone there is no grouping to keep, so the command has to store one itself.
    sql("DELETE FROM profile_setting WHERE key = 'player.shuffle_grouping'");
    EXPECT_EQ(wire("random 1"), "");
    EXPECT_EQ(setting("player.shuffle_grouping"), "tracks");
    EXPECT_EQ(engine->state().shuffle_mode.load(), 1);
}

TEST_F(PlaybackCommandsTest, FailedOptionWritesAnswerTheErrorAndChangeNothingElse) {
    library_queue(3);
    // The trigger fires on updates, so the test relies on both option rows being stored already.
    // RAISE(ABORT) undoes the statement and passes its text on as the database error.
    sql("CREATE TRIGGER refuse_option BEFORE UPDATE ON profile_setting WHEN NEW.key IN ('player.repeat_mode', "
        "'player.shuffle') BEGIN SELECT RAISE(ABORT, 'option kept by test'); END");
    for (const char* line : {"repeat 1", "single 1", "random 1"}) {
        auto answer = run(line);
        ASSERT_FALSE(answer) << line;
        EXPECT_EQ(answer.error().code, 2U) << line;
        // The expected command name is cut from the line itself, up to the first space: "repeat 1"
        // gives "repeat".
        EXPECT_EQ(answer.error().command, std::string(line).substr(0, std::string(line).find(' '))) << line;
        EXPECT_NE(answer.error().message.find("option kept by test"), std::string::npos) << answer.error().message;
    }
    EXPECT_EQ(setting("player.repeat_mode"), "off");
    EXPECT_EQ(setting("player.shuffle"), "false");
    // The engine's mode must not run ahead of the stored setting when the write fails.
    EXPECT_EQ(engine->state().shuffle_mode.load(), 0);
    EXPECT_TRUE(announced().empty());
}

}  // namespace
}  // namespace larkspin::test
