// Removing folders and deleting libraries: rows, playlists and events.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>

#include "app/scan/folder.hpp"
#include "library_fixture.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::test {
namespace {

// Music holds two tracks in the folder to be removed, one in a kept folder and one in no folder;
// Other holds one track. Playlist One mixes a removed and a kept track, Two has only a removed one
// and Untouched only a kept one. Removing the folder must therefore stamp One and Two, while
// deleting Music must stamp all three.
class RemoveTest : public LibraryCommandsFixture {
protected:
    void SetUp() override {
        LibraryCommandsFixture::SetUp();
        music = library("Music");
        other = library("Other");
        // A real directory, because several tests let the watcher arm on it. The tracks' paths lie
        // elsewhere and need not exist: what ties a track to the folder here is its folder_id.
        gone_folder = folder(music, dir.path().string());
        kept_folder = folder(music, "/m/kept");
        gone1 = track(music, gone_folder, "/m/gone/1.flac");
        gone2 = track(music, gone_folder, "/m/gone/2.flac");
        kept = track(music, kept_folder, "/m/kept/3.flac");
        loose = track(music, std::nullopt, "/m/loose.flac");
        elsewhere = track(other, folder(other, "/o"), "/o/4.flac");
        p1 = playlist("One");
        p2 = playlist("Two");
        p3 = playlist("Untouched");
        add_to_playlist(p1, gone1, 0);
        add_to_playlist(p1, kept, 1);
        add_to_playlist(p2, gone2, 0);
        add_to_playlist(p3, kept, 0);
        // One listening record for a track that will go, to see what becomes of the history.
        run("INSERT INTO play_event (track_id, played_at, listened_ms, completed, skipped) VALUES (?, 1, 1, 1, 0)",
            gone1);
        // Drops whatever the setup sent, so that each test sees the events of its own commands
        // only.
        events();
    }
    Answer remove_folder(std::int64_t id) {
        return h.call("remove_folder_from_library", R"({"folderId":)" + std::to_string(id) + "}");
    }
    // The inner query sorts before the ids are joined, so the text is in ascending order, which is
    // also the order in which the setup made the tracks. With no tracks left, group_concat gives
    // NULL and the answer is "NULL", not an empty text.
    std::string track_ids() {
        return value("SELECT group_concat(id) FROM (SELECT id FROM track ORDER BY id)").value_or("");
    }
    // The same list taken from the search index, whose rowids are track ids. Comparing both lists
    // shows whether the index followed a deletion.
    std::string search_ids() {
        return value("SELECT group_concat(rowid) FROM (SELECT rowid FROM track_fts ORDER BY rowid)").value_or("");
    }
    // One digit for each playlist in id order: 1 if it was stamped after the setup's time of 5, 0
    // if it was left alone. "1,1,0" means that One and Two were stamped and Untouched was not.
    std::string playlist_times() {
        return value("SELECT group_concat(updated_at > 5) FROM (SELECT updated_at FROM playlist ORDER BY id)")
            .value_or("");
    }

    TempDir dir;
    std::int64_t music = 0, other = 0, gone_folder = 0, kept_folder = 0;
    std::int64_t gone1 = 0, gone2 = 0, kept = 0, loose = 0, elsewhere = 0;
    std::int64_t p1 = 0, p2 = 0, p3 = 0;
};

TEST_F(RemoveTest, RemovingAFolderDropsItsTracksStampsTheirPlaylistsAndAnnouncesThem) {
    watcher->watch_folder(gone_folder, music, dir.path());
    // Makes sure the watch was really there, otherwise the Absent below would prove nothing.
    ASSERT_EQ(watcher->state_of(gone_folder), watcher::FolderWatcher::EntryState::Armed);

    ASSERT_TRUE(Succeeds(remove_folder(gone_folder), "null"));
    EXPECT_EQ(watcher->state_of(gone_folder), watcher::FolderWatcher::EntryState::Absent);
    EXPECT_EQ(track_ids(), fmt::format("{},{},{}", kept, loose, elsewhere));
    EXPECT_EQ(count("SELECT COUNT(*) FROM library_folder WHERE id = ?", gone_folder), 0);
    EXPECT_EQ(playlist_times(), "1,1,0");
    EXPECT_EQ(value("SELECT group_concat(track_id) FROM playlist_track WHERE playlist_id = ?", p1),
              std::to_string(kept));
    // Two has lost its only track but stays as an empty playlist.
    EXPECT_EQ(count("SELECT COUNT(*) FROM playlist"), 3);
    // The listening history outlives the track.
    EXPECT_EQ(value("SELECT track_id FROM play_event"), "NULL");
    auto sent = events();
    ASSERT_EQ(sent.size(), 3U);
    // The playlist events may come in either order, so they are sorted. The last element is kept
    // out of the sort because the rescan event has to come after them.
    std::sort(sent.begin(), sent.end() - 1);
    EXPECT_EQ(sent, (std::vector<std::string>{"playlist:changed " + std::to_string(p1),
                                              "playlist:changed " + std::to_string(p2), "library:rescanned null"}));

    // Again, and for a folder whose tracks are in no playlist: only the rescan event.
    ASSERT_TRUE(Succeeds(remove_folder(gone_folder), "null"));
    EXPECT_EQ(events(), (std::vector<std::string>{"library:rescanned null"}));
    // An id that belongs to no folder is not an error either: the call succeeds and the rescan is
    // still announced.
    ASSERT_TRUE(Succeeds(remove_folder(424242), "null"));
    EXPECT_EQ(events(), (std::vector<std::string>{"library:rescanned null"}));
    EXPECT_EQ(track_ids(), fmt::format("{},{},{}", kept, loose, elsewhere));
}

TEST_F(RemoveTest, AFailureWhileTouchingPlaylistsRollsEverythingBack) {
    // The trigger refuses the stamp of Two only, so the stamp of One may already have been made
    // when the removal fails. SQLite allows no bound parameters in a trigger, which is why the id
    // is part of the text.
    run("CREATE TRIGGER refuse_touch BEFORE UPDATE ON playlist WHEN OLD.id = " + std::to_string(p2) +
        " BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
    watcher->watch_folder(gone_folder, music, dir.path());

    EXPECT_TRUE(Fails(remove_folder(gone_folder), "\"touch playlist " + std::to_string(p2) + ": refused by test\""));
    EXPECT_EQ(track_ids(), fmt::format("{},{},{},{},{}", gone1, gone2, kept, loose, elsewhere));
    EXPECT_EQ(count("SELECT COUNT(*) FROM library_folder WHERE id = ?", gone_folder), 1);
    // One is back at its old time too, so its stamp shared the transaction that failed.
    EXPECT_EQ(playlist_times(), "0,0,0");
    // Nothing may be announced for a change that was rolled back.
    EXPECT_TRUE(events().empty());
    // The watcher stays stopped.
    EXPECT_EQ(watcher->state_of(gone_folder), watcher::FolderWatcher::EntryState::Absent);

    EXPECT_TRUE(Fails(h.call("delete_library", R"({"libraryId":)" + std::to_string(music) + "}"),
                      "\"touch playlist " + std::to_string(p2) + ": refused by test\""));
    // Deleting the library stamps the playlists as well and fails in the same way, with both
    // libraries still there.
    EXPECT_EQ(count("SELECT COUNT(*) FROM library"), 2);
    EXPECT_EQ(playlist_times(), "0,0,0");
}

TEST_F(RemoveTest, FailuresOfTheDeleteStepsNameTheFolder) {
    run("CREATE TRIGGER refuse_folder_delete BEFORE DELETE ON library_folder"
        " BEGIN SELECT RAISE(ABORT, 'no folder delete'); END");
    // The tracks can still be deleted at this point, so the refusal of the folder row has to bring
    // them back.
    EXPECT_TRUE(
        Fails(remove_folder(gone_folder), "\"delete folder " + std::to_string(gone_folder) + ": no folder delete\""));
    // With both triggers in place the error names the tracks, which shows that they are deleted
    // before their folder.
    run("CREATE TRIGGER refuse_track_delete BEFORE DELETE ON track BEGIN SELECT RAISE(ABORT, 'no track delete'); END");
    EXPECT_TRUE(Fails(remove_folder(gone_folder),
                      "\"delete tracks in folder " + std::to_string(gone_folder) + ": no track delete\""));
    // Covers both attempts: the first would have lost gone1 and gone2 if its track deletion had
    // been kept.
    EXPECT_EQ(track_ids(), fmt::format("{},{},{},{},{}", gone1, gone2, kept, loose, elsewhere));
    EXPECT_EQ(playlist_times(), "0,0,0");
    EXPECT_TRUE(events().empty());
}

TEST_F(RemoveTest, DeletingALibraryTakesItsFoldersAndTracksAndKeepsEveryPlaylist) {
    watcher->watch_folder(gone_folder, music, dir.path());
    ASSERT_TRUE(Succeeds(h.call("delete_library", R"({"libraryId":)" + std::to_string(music) + "}"), "null"));
    EXPECT_EQ(track_ids(), std::to_string(elsewhere));
    EXPECT_EQ(search_ids(), std::to_string(elsewhere));
    EXPECT_EQ(count("SELECT COUNT(*) FROM play_event WHERE track_id IS NULL"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM library_folder WHERE library_id = ?", music), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM library"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM playlist"), 3);
    // Each playlist entry of the setup pointed at a track of Music, so none is left, though the
    // playlists themselves stay.
    EXPECT_EQ(count("SELECT COUNT(*) FROM playlist_track"), 0);
    EXPECT_EQ(playlist_times(), "1,1,1");
    auto sent = events();
    // Unlike the removal of a folder, this sends no rescan event, so the whole list can be sorted.
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<std::string>{"playlist:changed " + std::to_string(p1),
                                              "playlist:changed " + std::to_string(p2),
                                              "playlist:changed " + std::to_string(p3)}));
    // Deleting a library leaves its folders' watchers to the next profile change.
    EXPECT_EQ(watcher->state_of(gone_folder), watcher::FolderWatcher::EntryState::Armed);

    // A second deletion is refused, whereas removing a missing folder succeeds.
    EXPECT_TRUE(Fails(h.call("delete_library", R"({"libraryId":)" + std::to_string(music) + "}"),
                      "\"library " + std::to_string(music) + " not found in active profile\""));
    EXPECT_TRUE(events().empty());
    // A library row deleted by plain SQL takes its tracks' search rows too.
    run("DELETE FROM library WHERE id = ?", other);
    EXPECT_EQ(count("SELECT COUNT(*) FROM track"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM track_fts"), 0);
}

// A library of at most half the tracks leaves the index one track at a time;
// a larger one has the index rebuilt from the tracks that stay. Either way the
// index finds exactly the tracks left, and agrees with its stored texts.
TEST_F(RemoveTest, DeletingALibraryLeavesASearchIndexOfTheOtherTracks) {
    // Gives the tracks a common word, so that one search for it must find each indexed track. The
    // id keeps the titles distinct.
    run("UPDATE track SET title = 'song ' || id");
    const auto found = [&] {
        return value("SELECT group_concat(rowid) FROM (SELECT rowid FROM track_fts WHERE track_fts MATCH 'song'"
                     " ORDER BY rowid)")
            .value_or("");
    };
    // The insert adds no row: SQLite's full-text search takes it as a command that compares the
    // index with its content and fails on a mismatch. run turns that failure into a test failure,
    // and the trace names the step it followed.
    const auto index_agrees = [&](const char* after) {
        SCOPED_TRACE(after);
        run("INSERT INTO track_fts (track_fts) VALUES ('integrity-check')");
    };
    // A third library is needed so that a track remains to be searched after both others are gone.
    const std::int64_t third = library("Third");
    const std::int64_t third_track = track(third, folder(third, "/t"), "/t/5.flac");
    // This track was made after the titles were changed, so it still has the title "t" and would
    // not be found.
    run("UPDATE track SET title = 'song ' || id WHERE id = ?", third_track);

    // One track of six: removed one at a time.
    ASSERT_TRUE(Succeeds(h.call("delete_library", R"({"libraryId":)" + std::to_string(other) + "}"), "null"));
    EXPECT_EQ(found(), fmt::format("{},{},{},{},{}", gone1, gone2, kept, loose, third_track));
    index_agrees("the small library");
    // Four tracks of five: the index is rebuilt from the one left.
    ASSERT_TRUE(Succeeds(h.call("delete_library", R"({"libraryId":)" + std::to_string(music) + "}"), "null"));
    EXPECT_EQ(found(), std::to_string(third_track));
    EXPECT_EQ(search_ids(), std::to_string(third_track));
    index_agrees("the large library");
    // An update has to replace the old words of the rebuilt index, so this shows that the index
    // still follows changes.
    run("UPDATE track SET title = 'song again' WHERE id = ?", third_track);
    EXPECT_EQ(found(), std::to_string(third_track));
    index_agrees("an edit after the rebuild");
}

TEST_F(RemoveTest, RemovalsRefreshTheSmartPlaylistsOnceEach) {
    int refreshes = 0;
    auto hooks = std::make_shared<scan::folder::LibraryChangeHooks>();
    // Takes the place of the refresh and only counts its calls.
    hooks->refresh_now = [&](db::Pool&, const framework::AppHandle*) { ++refreshes; };
    h.app->state->manage(std::move(hooks));
    ASSERT_TRUE(Succeeds(remove_folder(gone_folder), "null"));
    // One refresh serves the whole removal, although two tracks went and two playlists were
    // stamped.
    EXPECT_EQ(refreshes, 1);
    ASSERT_TRUE(Succeeds(h.call("delete_library", R"({"libraryId":)" + std::to_string(music) + "}"), "null"));
    EXPECT_EQ(refreshes, 2);
    EXPECT_FALSE(h.call("delete_library", R"({"libraryId":)" + std::to_string(music) + "}").ok);
    EXPECT_EQ(refreshes, 2) << "a refused deletion changed nothing";
}

TEST_F(RemoveTest, WithoutAnActiveProfileNothingIsTouched) {
    watcher->watch_folder(gone_folder, music, dir.path());
    // From here on the SQL helpers have no profile to work on, so the outcome is read from the
    // answers and the watcher.
    state::deactivate(*state);
    EXPECT_TRUE(Fails(remove_folder(gone_folder), R"("no profile is currently active")"));
    // The profile is checked before the watch is stopped, so a refused removal leaves the folder
    // watched.
    EXPECT_EQ(watcher->state_of(gone_folder), watcher::FolderWatcher::EntryState::Armed);
    EXPECT_TRUE(Fails(h.call("delete_library", R"({"libraryId":1})"), R"("no profile is currently active")"));
}

}  // namespace
}  // namespace larkspin::test
