/*
 * Covers the two halves of giving albums a cover from a picture in their folder. The query lists
 * an album's tracks together with the link, hash and origin of its present cover. The refresh is
 * then handed the link and hash that were read, and writes only if the album still has that link
 * and its cover is absent or came from a folder. This keeps embedded, downloaded and manual
 * covers, and changes made between the read and the write, from being overwritten. One test also
 * pins the SQL text of the guarded update.
 */
#include "core/scanner/upserts/folder_covers.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "artwork_fixture.hpp"

namespace larkspin::scanner {
namespace {

namespace fs = std::filesystem;

using folder_covers::AlbumCoverCandidate;
using test_support::ArtworkFixture;

using FolderCovers = ArtworkFixture;

// A folder selects albums, not tracks: one available track in it is enough, and then the album's
// available tracks under other folders are listed as well.
TEST_F(FolderCovers, CandidatesAreEveryAvailableTrackOfAlbumsPresentInTheFolder) {
    const auto library = db_.library("Music");
    const auto here = db_.folder(library, "/here");
    const auto there = db_.folder(library, "/there");
    const auto cover = db_.artwork("cover-hash");
    db_.exec("UPDATE artwork SET source = 'folder' WHERE id = ?", cover);
    const auto unrecorded = db_.artwork("old-hash");

    const auto split = db_.album("Split", std::nullopt, cover);
    // The origin is kept on the album as well as on the artwork row, and the two are set
    // separately here.
    db_.exec("UPDATE album SET artwork_source = 'folder' WHERE id = ?", split);
    const auto bare = db_.album("Bare", std::nullopt);
    const auto legacy = db_.album("Legacy", std::nullopt, unrecorded);  // origin never recorded
    const auto gone = db_.album("Gone", std::nullopt);
    const auto elsewhere = db_.album("Elsewhere", std::nullopt);

    auto track = [&](std::int64_t folder, std::optional<std::int64_t> album, const char* path, bool available = true) {
        db_.track({.library_id = library, .title = path, .album_id = album, .folder_id = folder,
                   .available = available, .file_path = path});
    };
    track(here, split, "/here/split/1.flac");
    track(there, split, "/there/split/2.flac");  // under another library folder: listed too
    track(here, split, "/here/split/3.flac", false);  // missing: not listed
    track(here, bare, "/here/bare/1.flac");
    track(here, legacy, "/here/legacy/1.flac");
    track(here, gone, "/here/gone/1.flac", false);  // no available track here
    track(there, elsewhere, "/there/elsewhere/1.flac");
    track(here, std::nullopt, "/here/loose.flac");  // no album

    auto rows = folder_covers::album_cover_candidates(conn(), here);
    ASSERT_TRUE(rows) << rows.error().message;
    // The order of the rows is not part of what is checked, so they are sorted by path to make the
    // comparison stable.
    std::sort(rows->begin(), rows->end(), [](const auto& a, const auto& b) { return a.file_path < b.file_path; });
    // Four of the eight tracks remain. The third Split track and the one of Gone are unavailable,
    // Elsewhere has no track in this folder, and the loose file has no album. An album without a
    // cover still gives a row, with its link, hash and origin empty.
    const std::vector<AlbumCoverCandidate> expected{
        {bare, "/here/bare/1.flac", std::nullopt, std::nullopt, std::nullopt},
        {legacy, "/here/legacy/1.flac", unrecorded, "old-hash", std::nullopt},
        {split, "/here/split/1.flac", cover, "cover-hash", "folder"},
        {split, "/there/split/2.flac", cover, "cover-hash", "folder"},
    };
    EXPECT_EQ(*rows, expected);

    // An unknown folder id is not an error; it simply yields no rows.
    auto none = folder_covers::album_cover_candidates(conn(), 999);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());

    // A value of another type fails the read rather than turn into a made-up row.
    db_.exec("UPDATE track SET file_path = X'2F782E666C6163' WHERE file_path = '/here/bare/1.flac'");
    // A single mistyped path fails the whole call, so the caller gets no partial list, and the
    // message names the column.
    const auto mistyped = folder_covers::album_cover_candidates(conn(), here);
    ASSERT_FALSE(mistyped);
    EXPECT_NE(mistyped.error().message.find("file_path"), std::string::npos) << mistyped.error().message;
}

TEST_F(FolderCovers, RefreshOutcomesFollowTheGuards) {
    using folder_covers::FolderCoverOutcome;
    const ArtworkInput sidecar{"new-hash", "png", ArtworkSource::Folder};
    const auto old_cover = db_.artwork("old-hash");
    const auto other_cover = db_.artwork("other-hash");
    struct Case {
        const char* name;
        std::optional<std::int64_t> stored;       // the album's link now
        const char* stored_source;                // its origin now
        std::optional<std::int64_t> read;         // the link the caller read
        std::optional<std::string> read_hash;     // that cover's hash
        std::optional<std::string> sidecar_hash;  // the sidecar's hash (default: new-hash)
        FolderCoverOutcome outcome;
    };
    // Equal hashes end in Unchanged before anything is written. Without a hash there is nothing to
    // compare, so the refresh goes ahead. The origin guard then turns away covers that did not
    // come from a folder. In the last two cases the origin would pass, but the stored link is no
    // longer the one that was read, so the album stays as it is.
    const Case cases[] = {
        {"same picture", old_cover, "folder", old_cover, "old-hash", "old-hash", FolderCoverOutcome::Unchanged},
        {"no cover yet", std::nullopt, nullptr, std::nullopt, std::nullopt, {}, FolderCoverOutcome::Refreshed},
        {"older folder cover", old_cover, "folder", old_cover, "old-hash", {}, FolderCoverOutcome::Refreshed},
        {"no hash passed", old_cover, "folder", old_cover, std::nullopt, {}, FolderCoverOutcome::Refreshed},
        {"embedded", old_cover, "embedded", old_cover, "old-hash", {}, FolderCoverOutcome::LeftAlone},
        {"deezer", old_cover, "deezer", old_cover, "old-hash", {}, FolderCoverOutcome::LeftAlone},
        {"manual", old_cover, "manual", old_cover, "old-hash", {}, FolderCoverOutcome::LeftAlone},
        {"archive", old_cover, "coverartarchive", old_cover, "old-hash", {}, FolderCoverOutcome::LeftAlone},
        // Re-pointed by someone else between the caller's read and this write.
        {"changed since read", other_cover, "folder", old_cover, "old-hash", {}, FolderCoverOutcome::LeftAlone},
        {"gained a cover since read", other_cover, "folder", std::nullopt, std::nullopt, {},
         FolderCoverOutcome::LeftAlone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting each case without this row makes the count further down show whether this very
        // call inserted it.
        db_.exec("DELETE FROM artwork WHERE hash = 'new-hash'");
        const auto album = db_.album(c.name, std::nullopt, c.stored);
        if (c.stored_source) db_.exec("UPDATE album SET artwork_source = ? WHERE id = ?", c.stored_source, album);
        ArtworkInput image = sidecar;
        if (c.sidecar_hash) image.hash = *c.sidecar_hash;

        auto outcome = folder_covers::refresh_album_cover(conn(), album, c.read, c.read_hash, image);
        ASSERT_TRUE(outcome) << outcome.error().message;
        EXPECT_EQ(*outcome, c.outcome);
        // The two fallbacks differ on purpose. An album without a link reads as -1, so if a
        // refresh left no new-hash row, the -2 expected here could not match it by accident.
        const auto expected_link = c.outcome == FolderCoverOutcome::Refreshed
                                       ? db_.integer("SELECT id FROM artwork WHERE hash = 'new-hash'").value_or(-2)
                                       : c.stored.value_or(-1);
        EXPECT_EQ(db_.integer("SELECT IFNULL(artwork_id, -1) FROM album WHERE id = ?", album), expected_link);
        // Left alone still records the sidecar's artwork row; unchanged touches nothing.
        EXPECT_EQ(db_.integer("SELECT COUNT(*) FROM artwork WHERE hash = 'new-hash'"),
                  c.outcome == FolderCoverOutcome::Unchanged ? 0 : 1);
        if (c.outcome == FolderCoverOutcome::Refreshed) {
            EXPECT_EQ(db_.text("SELECT artwork_source FROM album WHERE id = ?", album), "folder");
        }
        // Unlinks the album so that the next round can delete the new-hash row while no album
        // points at it.
        db_.exec("UPDATE album SET artwork_id = NULL WHERE id = ?", album);
    }
}

// The origin matters for later scans: the update guard accepts only "folder" for an album that has
// a cover, so storing "embedded" here would lock the album against its own next sidecar.
TEST_F(FolderCovers, TheSidecarIsRecordedAsAFolderPictureWhateverTheInputSays) {
    const auto album = db_.album("Bare", std::nullopt);
    const ArtworkInput sidecar{"sidecar-hash", "jpg", ArtworkSource::Embedded};
    auto outcome = folder_covers::refresh_album_cover(conn(), album, std::nullopt, std::nullopt, sidecar);
    ASSERT_TRUE(outcome) << outcome.error().message;
    EXPECT_EQ(*outcome, folder_covers::FolderCoverOutcome::Refreshed);
    EXPECT_EQ(db_.text("SELECT source FROM artwork WHERE hash = 'sidecar-hash'"), "folder");
    EXPECT_EQ(db_.text("SELECT artwork_source FROM album WHERE id = ?", album), "folder");
}

TEST_F(FolderCovers, TheGuardedUpdateBindsItsValuesInTheOrderWritten) {
    const auto album = db_.album("Bare", std::nullopt);
    std::vector<std::string> statements;
    // SQLite calls this as each statement starts and passes the text with its placeholders still
    // in place, so the wording can be compared without the bound values.
    sqlite3_trace_v2(
        conn().raw(), SQLITE_TRACE_STMT,
        [](unsigned, void* seen, void*, void* sql) {
            // The text is copied into a string of its own, because SQLite's pointer need not stay
            // valid after the callback.
            static_cast<std::vector<std::string>*>(seen)->emplace_back(static_cast<const char*>(sql));
            return 0;
        },
        &statements);
    auto outcome = folder_covers::refresh_album_cover(conn(), album, std::nullopt, std::nullopt,
                                                      ArtworkInput{"traced-hash", "jpg", ArtworkSource::Folder});
    // Tracing is switched off before the first assertion that can leave the test: the connection
    // outlives this function, and the callback would otherwise write into a destroyed vector.
    sqlite3_trace_v2(conn().raw(), 0, nullptr, nullptr);
    ASSERT_TRUE(outcome) << outcome.error().message;
    EXPECT_EQ(*outcome, folder_covers::FolderCoverOutcome::Refreshed);
    const auto update = std::find_if(statements.begin(), statements.end(),
                                     [](const std::string& s) { return s.starts_with("UPDATE album SET artwork_id"); });
    // Must stop the test when no such update ran, since the next check dereferences the iterator.
    ASSERT_NE(update, statements.end());
    // The placeholders are, in order, the new artwork id, the album id and the link that was read.
    // IS rather than = is needed for the last one: this album has no link and none was read, and
    // NULL IS NULL is true where NULL = NULL would match no row.
    EXPECT_EQ(*update,
              "UPDATE album SET artwork_id = ?, artwork_source = 'folder' WHERE id = ? AND artwork_id IS ?"
              " AND (artwork_id IS NULL OR artwork_source = 'folder')");
}

}  // namespace
}  // namespace larkspin::scanner
