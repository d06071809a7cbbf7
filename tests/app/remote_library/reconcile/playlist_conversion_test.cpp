// Carrying playlists across the links both ways: a fully linked playlist
// converts (a server playlist by one queued creation, a local one with its
// fixed look), every blocked entry is named by its status, and a file that
// changes between the check before and the check after the writes leaves no
// destination.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <tuple>

#include "link_fixture.hpp"

namespace larkspin::test {
namespace {

// Seeds three sounds, a, b and c, each as a local track row, a mirrored server row and a confirmed
// link whose digest is that of the file, so that a playlist made of them starts out fully
// convertible. Each test then builds a playlist on one side, spoils a link, a file or a row where
// it needs to, and sends the same direction and source to the preview or the conversion command.
// The answers are compared as JSON text, and the tables are queried afterwards to see what was or
// wasn't written.
class PlaylistConversionTest : public LinkTest {
protected:
    void SetUp() override {
        // Must come first: it makes the sounds and the music folder that copy_sound needs, and the
        // library row with id 1 that add_track refers to.
        LinkTest::SetUp();
        // The order fixes the indexes used below: files[0] and ids[0] belong to a.wav, index 2 to
        // c.wav. d.wav is left out, so tests can use it as foreign bytes or as an unlinked track.
        // Local titles start with T- and server titles with S-, which shows in an answer which
        // side a title was read from.
        for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
            const auto path = copy_sound(name, name);
            const auto id = add_track(path, std::string("T-") + name);
            const std::string remote = std::string("r-") + name;
            add_remote(remote, std::string("S-") + name, size_of(path), b3(path));
            add_link(id, remote, b3(path));
            files.push_back(path);
            ids.push_back(id);
        }
    }
    // Answers the new playlist's id. Positions are the indexes of `tracks`, starting at 0, so the
    // order of the vector is the playlist's order.
    std::int64_t local_playlist(const std::string& name, const std::vector<std::int64_t>& tracks, bool smart = false) {
        put("INSERT INTO playlist (name, color_id, color_mode, icon_id, is_smart, position, created_at, updated_at) "
            "VALUES (?, 'blue', 'manual', 'music', ?, 0, 0, 0)",
            name, std::int64_t{smart ? 1 : 0});
        // The new row is taken to be the one with the highest id, which holds as long as nothing
        // else adds a playlist in between.
        const auto id = std::stoll(sql("SELECT max(id) FROM playlist"));
        for (std::size_t i = 0; i < tracks.size(); ++i)
            put("INSERT INTO playlist_track (playlist_id, track_id, position, added_at) VALUES (?, ?, ?, 0)", id,
                tracks[i], static_cast<std::int64_t>(i));
        return id;
    }
    // The track ids are stored as given and need no remote_track row, which lets a test list an
    // entry the mirror doesn't know.
    void server_playlist(const std::string& id, const std::vector<std::string>& tracks) {
        put("INSERT INTO remote_playlist (remote_id, name) VALUES (?, ?)", id, "Server " + id);
        // No columns are named, so the values must follow the table's own order: playlist,
        // position, track.
        for (std::size_t i = 0; i < tracks.size(); ++i)
            put("INSERT INTO remote_playlist_track VALUES (?, ?, ?)", id, static_cast<std::int64_t>(i), tracks[i]);
    }
    // The source goes into the JSON unescaped, so it must hold no quotes or backslashes. A local
    // id is sent as a string too, which is why malformed numbers can be tried.
    Answer conversion(const std::string& command, const std::string& direction, const std::string& source) {
        return call(command, "{\"direction\":\"" + direction + "\",\"sourceId\":\"" + source + "\"}");
    }
    Answer preview(const std::string& direction, const std::string& source) {
        return conversion("remote_preview_playlist_conversion", direction, source);
    }
    Answer convert(const std::string& direction, const std::string& source) {
        return conversion("remote_convert_playlist", direction, source);
    }
    std::vector<std::filesystem::path> files;
    std::vector<std::int64_t> ids;
};

TEST_F(PlaylistConversionTest, AFullyLinkedLocalPlaylistBecomesOneQueuedServerPlaylist) {
    // c comes before a, against the order of the ids, so an answer sorted by track id instead of
    // position would fail.
    const auto id = local_playlist("Road trip", {ids[2], ids[0]});
    // A leading plus sign is accepted in a local id, and the plan repeats the source id exactly as
    // it was sent. The conversion below gets the bare digits for the same playlist.
    const auto plan = preview("local_to_server", "+" + std::to_string(id));
    // `k` is the index into ids and also picks the letter: item(0, 2) gives position 0 with
    // T-c.wav, ids[2] and r-c.wav.
    const auto item = [&](int pos, int k) {
        return "{\"position\":" + std::to_string(pos) + ",\"title\":\"T-" + std::string(1, char('a' + k)) +
               ".wav\",\"local_track_id\":" + std::to_string(ids[k]) + ",\"remote_track_id\":\"r-" +
               std::string(1, char('a' + k)) + ".wav\",\"status\":\"confirmed\"}";
    };
    EXPECT_TRUE(Succeeds(plan, "{\"direction\":\"local_to_server\",\"source_id\":\"+" + std::to_string(id) +
                                   "\",\"source_name\":\"Road trip\",\"total_tracks\":2,\"convertible_tracks\":2,"
                                   "\"blocked_tracks\":0,\"can_convert\":true,\"items\":[" + item(0, 2) + "," +
                                   item(1, 0) + "]}"));
    const auto done = convert("local_to_server", std::to_string(id));
    ASSERT_TRUE(done.ok) << done.json;
    // The destination is a mirror row under a provisional id that starts with "local:", and the
    // answer must name that same id. rfind with position 0 is a starts-with check.
    const auto placeholder = sql("SELECT remote_id FROM remote_playlist WHERE name = 'Road trip'");
    EXPECT_EQ(placeholder.rfind("local:", 0), 0u) << placeholder;
    EXPECT_EQ(done.json, "{\"direction\":\"local_to_server\",\"destination_id\":\"" + placeholder +
                             "\",\"converted_tracks\":2}");
    // The inner query sorts by position before group_concat joins the ids, so the expected text
    // also proves the order.
    EXPECT_EQ(sql("SELECT group_concat(track_remote_id) FROM (SELECT track_remote_id FROM remote_playlist_track "
                  "WHERE playlist_remote_id = '" + placeholder + "' ORDER BY position)"),
              "r-c.wav,r-a.wav");
    // A second queued change would show up here as a second, comma-separated kind.
    EXPECT_EQ(sql("SELECT group_concat(kind) FROM remote_mutation"), "create_playlist");
}

TEST_F(PlaylistConversionTest, BlockedEntriesAreNamedAndNothingIsCreated) {
    // This track gets neither a server row nor a link, hence the null remote_track_id expected for
    // it below.
    const auto unlinked = add_track(copy_sound("d.wav", "d.wav"), "T-d");
    const auto id = local_playlist("Mixed", {ids[0], ids[1], ids[2], unlinked});
    // The link row still says confirmed and the size still matches, so only hashing the file can
    // show that this entry is stale.
    overwrite_same_size(files[0], sounds / "d.wav");                                 // changed since its proof
    put("UPDATE remote_track_link SET status = 'stale' WHERE local_track_id = ?", ids[1]);  // stale link
    put("UPDATE track SET is_available = 0 WHERE id = ?", ids[2]);                        // not read, unlinked
    const auto plan = preview("local_to_server", std::to_string(id));
    ASSERT_TRUE(plan.ok) << plan.json;
    // Each expected piece runs from the position to the status, so a right status on the wrong
    // entry doesn't match. The third entry keeps its remote id even though its track is
    // unavailable.
    for (const std::string& want :
         {"\"position\":0,\"title\":\"T-a.wav\",\"local_track_id\":" + std::to_string(ids[0]) +
              ",\"remote_track_id\":\"r-a.wav\",\"status\":\"stale\"",
          "\"position\":1,\"title\":\"T-b.wav\",\"local_track_id\":" + std::to_string(ids[1]) +
              ",\"remote_track_id\":\"r-b.wav\",\"status\":\"stale\"",
          "\"position\":2,\"title\":\"T-c.wav\",\"local_track_id\":" + std::to_string(ids[2]) +
              ",\"remote_track_id\":\"r-c.wav\",\"status\":\"unlinked_or_ambiguous\"",
          "\"position\":3,\"title\":\"T-d\",\"local_track_id\":" + std::to_string(unlinked) +
              ",\"remote_track_id\":null,\"status\":\"unlinked_or_ambiguous\"",
          std::string("\"total_tracks\":4,\"convertible_tracks\":0,\"blocked_tracks\":4,\"can_convert\":false")})
        EXPECT_NE(plan.json.find(want), std::string::npos) << want << "\n" << plan.json;
    EXPECT_TRUE(Fails(convert("local_to_server", std::to_string(id)),
                      text("playlist conversion blocked by 4 unlinked, stale, ambiguous, or duplicate tracks")));
    EXPECT_EQ(sql("SELECT count(*) FROM remote_playlist"), "0");
    EXPECT_EQ(sql("SELECT count(*) FROM remote_mutation"), "0");

    const auto smart = local_playlist("Smart", {}, true);
    struct Case {
        std::string direction;
        std::string source;
        std::string error;
    };
    // The direction is judged before the source: "sideways" with the source "nothing" gets the
    // direction error, and the match is case-sensitive. For the ids, "+" has no digits, " 1" has a
    // leading space, and the twenty nines exceed the 64-bit maximum of 9223372036854775807. 4242
    // is well formed but names no row.
    const Case cases[] = {
        {"Local_to_server", "1", "invalid playlist conversion direction"},
        {"sideways", "nothing", "invalid playlist conversion direction"},
        {"local_to_server", "12a", "invalid local playlist id"},
        {"local_to_server", " 1", "invalid local playlist id"},
        {"local_to_server", "+", "invalid local playlist id"},
        {"local_to_server", "99999999999999999999", "invalid local playlist id"},
        {"local_to_server", "4242", "local playlist not found"},
        {"local_to_server", std::to_string(smart), "smart playlists must be materialized locally before conversion"},
        {"server_to_local", "nope", "server playlist not found"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(Fails(preview(c.direction, c.source), text(c.error))) << c.direction << " " << c.source;
        EXPECT_TRUE(Fails(convert(c.direction, c.source), text(c.error))) << c.direction << " " << c.source;
    }
}

// The conversion begins plainly: while another connection holds the write
// lock, both previews read and hash at once, and a conversion refused before
// its first write answers without waiting for that lock.
TEST_F(PlaylistConversionTest, AConversionChecksItsEntriesWithoutTakingTheWriteLock) {
    // The first entry is good and the second has a stored stale status, so the refusal must count
    // exactly 1.
    const auto id = local_playlist("Held", {ids[0], ids[1]});
    put("UPDATE remote_track_link SET status = 'stale' WHERE local_track_id = ?", ids[1]);
    auto holder = db::SqliteConnection::open(state->paths().profile_db_path(profile_id));
    ASSERT_TRUE(holder);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, while other connections can still read.
    // It is held until the ROLLBACK below, so a conversion that asked for the lock first could not
    // give the expected refusal.
    ASSERT_TRUE((*holder)->exec("BEGIN IMMEDIATE"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Fails(convert("local_to_server", std::to_string(id)),
                      text("playlist conversion blocked by 1 unlinked, stale, ambiguous, or duplicate tracks")));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    ASSERT_TRUE((*holder)->exec("ROLLBACK"));
}

TEST_F(PlaylistConversionTest, AServerPlaylistBecomesALocalPlaylistUnlessATrackRepeatsOrIsMissing) {
    server_playlist("sp-1", {"r-b.wav", "r-a.wav"});
    const auto done = convert("server_to_local", "sp-1");
    ASSERT_TRUE(done.ok) << done.json;
    const auto local_id = sql("SELECT max(id) FROM playlist");
    // In this direction the destination is the new local playlist's id, sent as a string.
    EXPECT_EQ(done.json, "{\"direction\":\"server_to_local\",\"destination_id\":\"" + local_id +
                             "\",\"converted_tracks\":2}");
    // The look is fixed and not taken from the source. The last two fields are the smart flag, 0,
    // and the comparison of the two timestamps, which SQLite gives as 1 when they are equal.
    EXPECT_EQ(sql("SELECT name || '|' || description || '|' || color_id || '|' || color_mode || '|' || icon_id || '|' "
                  "|| is_smart || '|' || (created_at = updated_at) FROM playlist WHERE id = " + local_id),
              "Server sp-1|Materialized from Larkspin Server|violet|auto|music|0|1");
    // Each entry reads position:track:1, where the 1 means it was added at the playlist's creation
    // time. With ids 1, 2 and 3 the text would be "0:2:1,1:1:1", since b comes first.
    EXPECT_EQ(sql("SELECT group_concat(pt.position || ':' || pt.track_id || ':' || (pt.added_at = p.created_at)) "
                  "FROM (SELECT * FROM playlist_track WHERE playlist_id = " + local_id + " ORDER BY position) pt "
                  "JOIN playlist p ON p.id = " + local_id),
              "0:" + std::to_string(ids[1]) + ":1,1:" + std::to_string(ids[0]) + ":1");
    EXPECT_EQ(sql("SELECT count(*) FROM remote_mutation"), "0");

    // The first r-a.wav stays confirmed and only its repeat is a duplicate. r-gone has no server
    // row, so its id stands in for the title. These two make the blocked count of 2.
    server_playlist("sp-2", {"r-a.wav", "r-gone", "r-a.wav"});
    const auto plan = preview("server_to_local", "sp-2");
    ASSERT_TRUE(plan.ok) << plan.json;
    EXPECT_NE(plan.json.find("\"items\":[{\"position\":0,\"title\":\"S-a.wav\",\"local_track_id\":" +
                             std::to_string(ids[0]) + ",\"remote_track_id\":\"r-a.wav\",\"status\":\"confirmed\"},"
                             "{\"position\":1,\"title\":\"r-gone\",\"local_track_id\":null,\"remote_track_id\":"
                             "\"r-gone\",\"status\":\"unlinked_or_ambiguous\"},{\"position\":2,\"title\":\"S-a.wav\","
                             "\"local_track_id\":" + std::to_string(ids[0]) +
                             ",\"remote_track_id\":\"r-a.wav\",\"status\":\"duplicate\"}]"),
              std::string::npos)
        << plan.json;
    EXPECT_TRUE(Fails(convert("server_to_local", "sp-2"),
                      text("playlist conversion blocked by 2 unlinked, stale, ambiguous, or duplicate tracks")));
    // An unavailable linked track is not stale: nothing can be read.
    put("UPDATE track SET is_available = 0 WHERE id = ?", ids[0]);
    server_playlist("sp-3", {"r-a.wav"});
    EXPECT_NE(preview("server_to_local", "sp-3").json.find("\"status\":\"unlinked_or_ambiguous\""), std::string::npos);

    // An empty playlist has nothing that blocks it, so it converts with a count of 0.
    server_playlist("sp-empty", {});
    const auto empty = convert("server_to_local", "sp-empty");
    ASSERT_TRUE(empty.ok) << empty.json;
    EXPECT_NE(empty.json.find("\"converted_tracks\":0"), std::string::npos);
}

// Waits until the watched file has been read and closed once; false after the bound.
bool wait_until_read(int inotify_fd) {
    // The bound is in milliseconds, so ten seconds. poll gives 0 on a timeout and -1 on an error,
    // and both count as not read.
    pollfd p{inotify_fd, POLLIN, 0};
    if (::poll(&p, 1, 10'000) != 1) return false;
    // inotify hands out whole event records, so the buffer is aligned for them. Their content
    // isn't looked at, because the caller watches one file for one kind of event.
    alignas(inotify_event) char buffer[4096];
    return ::read(inotify_fd, buffer, sizeof buffer) > 0;
}

// The entries are read by column name: a value of another type fails the
// preview and the conversion with the database's error, both ways.
TEST_F(PlaylistConversionTest, AnEntryThatCannotBeReadFailsThePreview) {
    const auto id = local_playlist("Odd", {ids[0]});
    server_playlist("sp", {"r-a.wav"});
    // SQLite keeps a blob as a blob even in a text column, so a typed read of the title fails. The
    // local title serves one direction and the server title the other, so both rows are spoiled.
    put("UPDATE track SET title = X'41' WHERE id = ?", ids[0]);
    put("UPDATE remote_track SET title = X'42' WHERE remote_id = 'r-a.wav'");
    for (const auto& [direction, source] : {std::pair<std::string, std::string>{"local_to_server", std::to_string(id)},
                                            {"server_to_local", "sp"}}) {
        for (const auto& answer : {preview(direction, source), convert(direction, source)}) {
            ASSERT_FALSE(answer.ok) << direction << " " << answer.json;
            EXPECT_EQ(answer.json.rfind("\"database error: ", 0), 0u) << direction << " " << answer.json;
        }
    }
    // The one playlist is the source made above; no local destination was added.
    EXPECT_EQ(sql("SELECT count(*) FROM playlist"), "1");
    EXPECT_EQ(sql("SELECT count(*) FROM remote_mutation"), "0");
}

// The source playlist's row is read by column name too: a name or smart flag of
// another type fails the preview, where it once named the destination "" or
// converted a playlist flagged smart.
TEST_F(PlaylistConversionTest, ASourceRowThatCannotBeReadFailsThePreview) {
    const auto id = local_playlist("Mine", {ids[0]});
    server_playlist("sp", {"r-a.wav"});
    // Text that isn't a number stays text in SQLite even where the column prefers integers, so the
    // flag can't be read as one.
    put("UPDATE playlist SET is_smart = 'yes' WHERE id = ?", id);
    put("UPDATE remote_playlist SET name = X'42' WHERE remote_id = 'sp'");
    // The third value is the column that the error must mention, which ties the failure to the
    // spoiled field and not to some other database error.
    for (const auto& [direction, source, column] :
         {std::tuple<std::string, std::string, std::string>{"local_to_server", std::to_string(id), "is_smart"},
          {"server_to_local", "sp", "name"}}) {
        for (const auto& answer : {preview(direction, source), convert(direction, source)}) {
            ASSERT_FALSE(answer.ok) << direction << " " << answer.json;
            EXPECT_EQ(answer.json.rfind("\"database error: ", 0), 0u) << direction << " " << answer.json;
            EXPECT_NE(answer.json.find(column), std::string::npos) << answer.json;
        }
    }
    EXPECT_EQ(sql("SELECT count(*) FROM playlist"), "1");
    EXPECT_EQ(sql("SELECT count(*) FROM remote_mutation"), "0");
}

TEST_F(PlaylistConversionTest, AFileChangedBetweenTheTwoChecksLeavesNoDestination) {
    // The first entry's file is large, so the check after the writes spends a
    // while on it before it reaches the second entry's file, which is changed
    // as soon as the first check has closed it.
    const auto big = tmp.path() / "music" / "big.bin";
    {
        // Writes 48 blocks of 1 MiB, with `i` shifting the pattern so that neighbouring blocks
        // differ. The inner scope closes the stream, so the size and digest taken below are those
        // of the complete file.
        std::ofstream out(big, std::ios::binary);
        std::string block(1 << 20, '\0');
        for (int i = 0; i < 48; ++i) {
            for (std::size_t k = 0; k < block.size(); ++k) block[k] = static_cast<char>((k * 31 + i) & 0xff);
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    const auto big_id = add_track(big, "big");
    add_remote("r-big", "big", size_of(big), b3(big));
    add_link(big_id, "r-big", b3(big));
    // The order matters: the big file has to come first, so that hashing it again leaves time to
    // change a.wav before the second check gets there.
    const auto id = local_playlist("Guarded", {big_id, ids[0]});
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch must be in place before the command starts, or the first close could be missed.
    // IN_CLOSE_NOWRITE reports the closing of a file that was opened only for reading, as a
    // hashing pass does.
    ASSERT_GE(::inotify_add_watch(watch, files[0].c_str(), IN_CLOSE_NOWRITE), 0);

    // Started without waiting for its answer, so that this thread can change the file while the
    // conversion is still running.
    auto answer = harness.start("remote_convert_playlist",
                                "{\"direction\":\"local_to_server\",\"sourceId\":\"" + std::to_string(id) + "\"}");
    ASSERT_TRUE(wait_until_read(watch));
    // The length stays the same, so the second check can notice the change only through the
    // content.
    overwrite_same_size(files[0], sounds / "d.wav");
    ::close(watch);
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // This wording differs from the refusal before any write, so it shows that the first check
    // passed and the second one stopped the conversion. Only a.wav changed, hence the 1.
    EXPECT_TRUE(Fails(answer.get(), text("playlist conversion blocked by 1 tracks that changed during conversion")));
    // Both the mirrored playlist and its queued creation must be gone, or a refused conversion
    // would still reach the server later.
    EXPECT_EQ(sql("SELECT count(*) FROM remote_playlist"), "0");
    EXPECT_EQ(sql("SELECT count(*) FROM remote_mutation"), "0");
}

}  // namespace
}  // namespace larkspin::test
