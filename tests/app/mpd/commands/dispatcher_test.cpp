// The dispatcher's gate, the answers that touch no state, the refusals, the
// "no active profile" row of every command and "stats".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mpd_fixture.hpp"
#include "core/audio/output/switching.hpp"

namespace larkspin::test {
namespace {

using DispatcherTest = MpdCommandsTest;

constexpr const char* kNoPermission = "ACK [4@0] {} you don't have permission for this command\n";

TEST_F(DispatcherTest, WithAPasswordOnlyPingClosePasswordRunUntilTheRightPasswordIsGiven) {
    context.config.password = "s3cret";
    authorised = false;
    for (const char* line : {"status", "commands", "frobnicate", "play 5x", "setvol 50", "idle"})
        EXPECT_EQ(wire(line), kNoPermission) << line;
    EXPECT_EQ(wire("ping"), "");
    EXPECT_EQ(wire("close"), "");

    // A prefix, a longer text and another case are all wrong.
    for (const char* line : {"password s3cre", "password s3cret!", "password S3CRET"}) {
        EXPECT_EQ(wire(line), "ACK [3@0] {password} incorrect password\n") << line;
        EXPECT_FALSE(authorised) << line;
    }
    EXPECT_EQ(wire("status"), kNoPermission);

    EXPECT_EQ(wire("password s3cret"), "");
    EXPECT_TRUE(authorised);
    EXPECT_EQ(value_of("getvol", "volume"), "100");
    // A wrong password later leaves the connection authorised.
    EXPECT_EQ(wire("password nope"), "ACK [3@0] {password} incorrect password\n");
    EXPECT_TRUE(authorised);
    EXPECT_EQ(value_of("getvol", "volume"), "100");
    // Nothing ran while refused.
    EXPECT_TRUE(sent().empty());
}

TEST_F(DispatcherTest, WithoutAPasswordAnyPasswordAuthorises) {
    authorised = false;
    EXPECT_EQ(wire("password whatever"), "");
    EXPECT_TRUE(authorised);
}

TEST_F(DispatcherTest, StatelessAnswers) {
    std::string commands;
    for (const char* word :
         {"clear", "close", "commands", "consume", "currentsong", "decoders", "delete", "deleteid", "getvol", "idle",
          "move", "moveid", "next", "noidle", "notcommands", "outputs", "password", "pause", "ping", "play", "playid",
          "playlistid", "playlistinfo", "previous", "random", "repeat", "seek", "seekcur", "seekid", "setvol",
          "shuffle", "single", "stats", "status", "stop", "tagtypes", "urlhandlers", "volume"})
        commands += std::string("command: ") + word + "\n";
    EXPECT_EQ(wire("commands"), commands);
    EXPECT_EQ(wire("tagtypes"),
              "tagtype: Artist\ntagtype: Album\ntagtype: AlbumArtist\ntagtype: Title\ntagtype: Track\n"
              "tagtype: Disc\ntagtype: Date\n");
    for (const char* line : {"ping", "notcommands", "urlhandlers", "decoders", "noidle", "consume 0"})
        EXPECT_EQ(wire(line), "") << line;
    // No output slot registered: the engine follows the system's default device.
    EXPECT_EQ(wire("outputs"), "outputid: 0\noutputname: default\noutputenabled: 1\n");
}

TEST_F(DispatcherTest, RefusalsNameTheCommandAsWritten) {
    EXPECT_EQ(wire("frobnicate 1 2"), "ACK [5@0] {frobnicate} unknown command \"frobnicate\"\n");
    EXPECT_EQ(wire("setvol loud"), "ACK [2@0] {setvol} invalid argument\n");
    EXPECT_EQ(wire("consume 1"), "ACK [2@0] {consume} consume mode is not supported\n");
    // idle reaches the dispatcher only as a member of a command list.
    EXPECT_EQ(wire("idle player"), "ACK [2@0] {idle} idle is not allowed in a list\n");
}

TEST_F(DispatcherTest, OutputsNamesTheDeviceTheEngineIsSetTo) {
    output::SwitchEngine none;
    context.app.state->manage(
        std::make_shared<output::OutputSwitch>(engine->state_handle(), none, std::string("USB DAC")));
    EXPECT_EQ(value_of("outputs", "outputname"), "USB DAC");
}

// What each command answers while no profile is active.
struct NoProfileCase {
    const char* line;
    const char* answer;
};

TEST_F(DispatcherTest, WithoutAnActiveProfile) {
    library_queue(3);
    close_profile();
    const std::vector<NoProfileCase> cases = {
        {"status", "ACK [50@0] {status} no active profile\n"},
        {"play 0", "ACK [50@0] {play} no active profile\n"},
        {"playid 1", "ACK [50@0] {playid} no active profile\n"},
        {"seek 0 10", "ACK [50@0] {seek} no active profile\n"},
        {"seekid 1 10", "ACK [50@0] {seekid} no active profile\n"},
        {"clear", "ACK [50@0] {clear} no active profile\n"},
        {"delete 0", "ACK [50@0] {delete} no active profile\n"},
        {"deleteid 1", "ACK [50@0] {deleteid} no active profile\n"},
        // The profile comes before the argument checks.
        {"move 0:2 1", "ACK [50@0] {move} no active profile\n"},
        {"moveid 1 0", "ACK [50@0] {moveid} no active profile\n"},
        {"shuffle", "ACK [50@0] {shuffle} no active profile\n"},
        {"random 1", "ACK [50@0] {random} no active profile\n"},
        {"repeat 1", "ACK [50@0] {repeat} no active profile\n"},
        {"single oneshot", "ACK [50@0] {single} no active profile\n"},
        {"currentsong", ""},
        {"playlistinfo", ""},
        {"playlistinfo 0:2", ""},
        {"playlistid", ""},
        {"playlistid 1", ""},
        {"stats", "uptime: 0\nplaytime: 0\n"},
        {"getvol", "volume: 100\n"},
        {"setvol 40", ""},
        {"volume 5", ""},
        {"seekcur 10", ""},
        {"stop", ""},
        {"consume 0", ""},
    };
    set_current_track(1);
    for (const auto& c : cases) EXPECT_EQ(wire(c.line), c.answer) << c.line;
    // The commands that need no profile still reached the engine.
    EXPECT_EQ(value_of("getvol", "volume"), "45");
}

TEST_F(DispatcherTest, StatsCountsAvailableLocalTracksOnly) {
    add_track(1, 100'400);
    add_track(2, 200'300);
    add_track(3, 50'000, /*available=*/false);
    add_track(4, 70'000, true, "lsnet://nas-1/music/4.flac");
    sql("INSERT INTO artist (id, name, canonical_name) VALUES (1, 'A', 'a'), (2, 'B', 'b'), (3, 'C', 'c')");
    sql("INSERT INTO album (id, title, canonical_title, artist_id) VALUES (1, 'X', 'x', 1), (2, 'Y', 'y', 2)");
    sql("UPDATE track SET album_id = 1 WHERE id IN (1, 2)");
    sql("UPDATE track SET album_id = 2 WHERE id IN (3, 4)");
    // Artist 3 appears only on the unavailable and the network track.
    sql("INSERT INTO track_artist (track_id, artist_id, position) VALUES (1, 1, 0), (1, 2, 1), (2, 1, 0), "
        "(3, 3, 0), (4, 3, 0)");
    EXPECT_EQ(wire("stats"), "artists: 2\nalbums: 1\nsongs: 2\ndb_playtime: 300\nuptime: 0\nplaytime: 0\n");
    // A duration stored as text makes the sum a REAL: the query's numbers are left out.
    sql("UPDATE track SET duration_ms = '100.4 s' WHERE id = 1");
    EXPECT_EQ(wire("stats"), "uptime: 0\nplaytime: 0\n");
}

}  // namespace
}  // namespace larkspin::test
