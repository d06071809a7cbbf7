// Library folders through the command table: the overlap rule, watching and play
// counts.
#include <gtest/gtest.h>

#include "library_fixture.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::test {
namespace {

// The tests seed rows through the fixture helpers, send a command through h.call as JSON text, and
// compare the answer with the exact text expected. They then look behind the answer, at the
// library_folder rows or the watcher's state, because a refusal must also leave both untouched.
// Seeded rows skip the command's own checks, so a test can start from a state that
// add_folder_to_library would refuse.
class FoldersTest : public LibraryCommandsFixture {
protected:
    // The path goes into the JSON as it stands, so callers write it as JSON string content: the
    // C++ literal " \\t " reaches the parser as an escaped tab between two spaces.
    Answer add(std::int64_t library_id, const std::string& path) {
        return h.call("add_folder_to_library",
                      R"({"libraryId":)" + std::to_string(library_id) + R"(,"path":")" + path + R"("})");
    }
};

TEST_F(FoldersTest, AddingRefusesBlankNetworkMissingAndOverlappingFoldersInThatOrder) {
    const auto music = library("Music");
    const auto other = library("Other");
    folder(music, "/srv/music");
    // This nests inside /srv/music, which the command would refuse. The seed is needed to have one
    // path that equals a folder and lies inside another.
    folder(other, "/srv/music/jazz");
    folder(other, "/data/audio");
    const std::string missing = std::to_string(other + 10);
    struct Case {
        std::int64_t library_id;
        std::string path;
        std::string error;
    };
    // Some rows break two rules at once to fix the order of the checks: 999 with an empty path
    // reports the blank path, and the missing library with /srv/music reports the library, not the
    // overlap. In "/srv/./music/jazz/../" the dot drops out and ".." cancels jazz, leaving
    // /srv/music. The root contains the three seeded folders, and the answer names /srv/music.
    const Case cases[] = {
        {music, " \\t ", R"("folder path cannot be empty")"},
        {999, "", R"("folder path cannot be empty")"},
        {music, "lsnet://abc/share", R"("not a folder on this machine")"},
        {other + 10, "/srv/music", "\"library " + missing + " does not exist in active profile\""},
        // The same folder, however it is spelled, in any library of the profile.
        {other, "/srv/music", R"("the folder is the library folder /srv/music")"},
        {other, "/srv/music/", R"("the folder is the library folder /srv/music")"},
        {other, "/srv/./music/jazz/../", R"("the folder is the library folder /srv/music")"},
        // Same as one folder and inside another: the closer relation wins.
        {music, "/srv/music/jazz", R"("the folder is the library folder /srv/music/jazz")"},
        {music, "/srv/music/rock", R"("the folder is inside the library folder /srv/music")"},
        {music, "/data", R"("the folder contains the library folder /data/audio")"},
        {music, "/", R"("the folder contains the library folder /srv/music")"},
    };
    for (const auto& c : cases) EXPECT_TRUE(Fails(add(c.library_id, c.path), c.error)) << c.path;
    // Still the three seeded rows, so none of the refusals inserted anything.
    EXPECT_EQ(count("SELECT COUNT(*) FROM library_folder"), 3);
    // A folder name that is not UTF-8 cannot even be said: the arguments are refused.
    const auto bad_bytes = add(music, "/srv/bad\xFFname");
    // The byte 0xFF cannot occur in UTF-8. The escape ends at the "n" of "name" because that is no
    // hex digit; a letter from a to f there would be swallowed by it.
    EXPECT_FALSE(bad_bytes.ok);
    EXPECT_NE(bad_bytes.json.find("invalid UTF-8 in string"), std::string::npos) << bad_bytes.json;
    EXPECT_EQ(count("SELECT COUNT(*) FROM library_folder"), 3);

    // Linux folders differ by letter case; a path that does not exist is fine.
    const auto added = add(music, "/SRV/Music");
    // A failure must stop the test here, since the answer is spliced into the next expectation as
    // the new folder's id.
    ASSERT_TRUE(added.ok) << added.json;
    // The literal id 1 relies on /srv/music being the first folder inserted. It is listed before
    // /SRV/Music, although byte order of the paths would put the capitals first.
    EXPECT_TRUE(Succeeds(h.call("list_library_folders", R"({"libraryId":)" + std::to_string(music) + "}"),
                         R"([{"id":1,"library_id":)" + std::to_string(music) +
                             R"(,"path":"/srv/music","last_scanned_at":null,"is_watched":0},{"id":)" + added.json +
                             R"(,"library_id":)" + std::to_string(music) +
                             R"(,"path":"/SRV/Music","last_scanned_at":null,"is_watched":0}])"));
    // Listing an unknown library gives an empty list, whereas adding to one is an error.
    EXPECT_TRUE(Succeeds(h.call("list_library_folders", R"({"libraryId":12345})"), "[]"));
}

TEST_F(FoldersTest, WatchingArmsTheWatcherAndStoresTheFlag) {
    TempDir dir;
    const auto music = library("Music");
    const auto local = folder(music, dir.path().string());
    const auto network = folder(music, "lsnet://nas/albums");
    const auto flag = [&](std::int64_t id) { return count("SELECT is_watched FROM library_folder WHERE id = ?", id); };
    const auto call = [&](std::int64_t id, bool enable) {
        return h.call("set_folder_watched",
                      R"({"folderId":)" + std::to_string(id) + R"(,"enable":)" + (enable ? "true" : "false") + "}");
    };

    ASSERT_TRUE(Succeeds(call(local, true), "null"));
    // The watcher's state and the stored flag are separate, so each switch is checked in both
    // places.
    EXPECT_EQ(watcher->state_of(local), watcher::FolderWatcher::EntryState::Armed);
    EXPECT_EQ(flag(local), 1);
    ASSERT_TRUE(Succeeds(call(local, false), "null"));
    EXPECT_EQ(watcher->state_of(local), watcher::FolderWatcher::EntryState::Absent);
    EXPECT_EQ(flag(local), 0);

    // The refusal must come before either the watcher or the row changes.
    EXPECT_TRUE(Fails(call(network, true), R"("a network folder cannot be watched")"));
    EXPECT_EQ(watcher->state_of(network), watcher::FolderWatcher::EntryState::Absent);
    EXPECT_EQ(flag(network), 0);
    EXPECT_TRUE(Fails(call(4242, true), R"("library_folder 4242 not found")"));
    // Switching off an unknown folder succeeds, while switching it on needs the row and fails.
    EXPECT_TRUE(Succeeds(call(4242, false), "null"));
}

// Folder rows are read by column name: a stored path that is not text fails the
// overlap rule and the watcher's arming instead of being taken for the text its
// bytes spell.
TEST_F(FoldersTest, AStoredPathThatIsNotTextFailsTheOverlapRuleAndTheWatcher) {
    TempDir dir;
    const auto music = library("Music");
    const auto stored = folder(music, dir.path().string());
    // The cast keeps the bytes and changes just the storage class, so the row differs from a
    // normal one in type alone.
    run("UPDATE library_folder SET path = CAST(path AS BLOB) WHERE id = ?", stored);
    const std::string refused =
        R"("database error: error decoding column \"path\": mismatched types; expected TEXT, found BLOB")";
    // The new path lies below the stored one. Had the bytes been taken for text, the answer would
    // be the "inside" refusal instead of this decoding error.
    EXPECT_TRUE(Fails(add(music, (dir.path() / "sub").string()), refused));
    EXPECT_EQ(count("SELECT COUNT(*) FROM library_folder"), 1);
    EXPECT_TRUE(Fails(h.call("set_folder_watched", R"({"folderId":)" + std::to_string(stored) + R"(,"enable":true})"),
                      refused));
    EXPECT_EQ(watcher->state_of(stored), watcher::FolderWatcher::EntryState::Absent);
}

TEST_F(FoldersTest, PlayCountsCoverTheFolderTracksOnly) {
    const auto music = library("Music");
    const auto mine = folder(music, "/m/mine");
    const auto theirs = folder(music, "/m/theirs");
    const auto t1 = track(music, mine, "/m/mine/1.flac");
    const auto t2 = track(music, theirs, "/m/theirs/2.flac");
    // The first track is played twice and the second once, so the two folders expect different
    // counts, 2 and 1, and a total over the library would show up as 3.
    for (const auto t : {t1, t1, t2})
        run("INSERT INTO play_event (track_id, played_at, listened_ms, completed, skipped) VALUES (?, 1, 1, 1, 0)", t);
    const auto plays = [&](std::int64_t id) {
        return h.call("count_folder_play_events", R"({"folderId":)" + std::to_string(id) + "}");
    };
    EXPECT_TRUE(Succeeds(plays(mine), "2"));
    EXPECT_TRUE(Succeeds(plays(theirs), "1"));
    EXPECT_TRUE(Succeeds(plays(777), "0"));
}

}  // namespace
}  // namespace larkspin::test
