/*
 * Checks how reassign_album files a track after its album-artist text changes: each case builds
 * artists, albums and tracks through db, makes the call on conn and reads the rows back with SQL.
 * A true result means the filing changed, false that nothing was done, and an error is a third
 * outcome. Where the old album keeps other tracks, the track moves to an existing or a new album;
 * where it is the album's last track and no target exists, the album row itself is re-filed. Many
 * cases first set album_artist by UPDATE, because the stored text helps decide whether the new tag
 * counts as a change.
 */
#include "core/scanner/upserts/album_reassign.hpp"

#include "core/scanner/upserts/artists.hpp"
#include "upsert_fixture.hpp"

namespace larkspin {
namespace {

class AlbumReassign : public test::UpsertTest {
protected:
    // Default member initialisers run right after the base constructor and before SetUp, so db has
    // to be usable by then. Tests can file albums under Boreal in advance, and a later "Boreal"
    // tag resolves to this same row.
    std::int64_t aster = db.artist("Aster");
    std::int64_t boreal = db.artist("Boreal");

    std::int64_t track(std::int64_t album, std::int64_t artist, std::optional<std::string> path = std::nullopt) {
        return db.track({.library_id = lib,
                         .title = "t",
                         .album_id = album,
                         .primary_artist = artist,
                         .file_path = std::move(path)});
    }
    // The fourth argument stays nullopt, so these cases steer the call by text and link alone. The
    // case that needs to see an error calls reassign_album directly.
    bool reassign(std::int64_t track_id, std::optional<std::string_view> text,
                  const std::optional<scanner::album_artist::ArtworkLink>& link = std::nullopt) {
        return ok(scanner::album_artist::reassign_album(*conn, track_id, text, std::nullopt, link));
    }
    std::optional<std::int64_t> album_of(std::int64_t track_id) {
        return db.integer("SELECT album_id FROM track WHERE id = ?", track_id);
    }
    // A column name can't be bound to a ?, so it is pasted into the SQL; pass literals from the
    // tests, not data.
    std::optional<std::int64_t> int_of(std::string_view column, std::int64_t album) {
        return db.integer("SELECT " + std::string(column) + " FROM album WHERE id = ?", album);
    }
};

TEST_F(AlbumReassign, MovesTheTrackAndCarriesTheOldCoverOntoATargetWithout) {
    const auto cover = db.artwork("beef");
    const auto old_album = db.album("Live", aster, cover);
    db.exec("UPDATE album SET artwork_source = 'folder' WHERE id = ?", old_album);
    const auto moved = track(old_album, aster, "/m/a/1.flac");
    // This second track keeps the old album in use after the move; with a single track the case
    // would come close to re-filing the album in place.
    track(old_album, aster, "/m/a/2.flac");
    const auto target = db.album("Live", boreal);
    // The old album already says 'Boreal' but is filed under aster. The tag " Boreal " trims to
    // the same text, so the move shows that the artist the album is filed under counts too, not
    // just its text.
    db.exec("UPDATE album SET album_artist = 'Boreal' WHERE id IN (?, ?)", old_album, target);

    EXPECT_TRUE(reassign(moved, " Boreal "));
    EXPECT_EQ(album_of(moved), target);
    EXPECT_EQ(int_of("artwork_id", target), cover);
    EXPECT_EQ(db.text("SELECT artwork_source FROM album WHERE id = ?", target), "folder");
    EXPECT_EQ(int_of("id", old_album), old_album);  // the old album stays

    // Filed right already: nothing to do.
    EXPECT_FALSE(reassign(moved, "BOREAL"));
}

TEST_F(AlbumReassign, ATargetWithACoverKeepsItAndALinkOnlyFillsAGap) {
    const auto old_cover = db.artwork("old");
    const auto target_cover = db.artwork("kept");
    const auto old_album = db.album("Live", aster, old_cover);
    const auto moved = track(old_album, aster);
    track(old_album, aster, "/m/a/2.flac");
    const auto target = db.album("Live", boreal, target_cover);
    // 'x' gives the old album a stored text that differs from the tag. Without one the call would
    // return false, as the untagged case below shows.
    db.exec("UPDATE album SET album_artist = 'x' WHERE id IN (?, ?)", old_album, target);
    // The link carries the same picture as the old album, so a wrong overwrite from either source
    // would show up as old_cover on the target.
    EXPECT_TRUE(reassign(moved, "Boreal", scanner::album_artist::ArtworkLink{old_cover, "embedded"}));
    EXPECT_EQ(int_of("artwork_id", target), target_cover);

    // With a link and a target without a cover: the link's picture.
    const auto cirrus_album = db.album("Live", db.artist("Cirrus"));
    // The track is now alone in target, yet it moves instead of re-filing that album: an existing
    // album of the tag's artist comes first. Its current album shows target_cover, so finding
    // old_cover afterwards proves that the link wins over the album being left.
    EXPECT_TRUE(reassign(moved, "Cirrus", scanner::album_artist::ArtworkLink{old_cover, "manual"}));
    EXPECT_EQ(album_of(moved), cirrus_album);
    EXPECT_EQ(int_of("artwork_id", cirrus_album), old_cover);
    EXPECT_EQ(db.text("SELECT artwork_source FROM album WHERE id = ?", cirrus_album), "manual");
}

TEST_F(AlbumReassign, ATagThatAppearedOrVanishedOrACompilationChangesNothing) {
    const auto untagged = db.album("Live", aster);
    const auto a = track(untagged, aster);
    track(untagged, aster, "/m/a/2.flac");
    // The album has no album-artist text, so a first tag is not taken as a correction, even though
    // Boreal differs from aster.
    EXPECT_FALSE(reassign(a, "Boreal"));

    const auto tagged = db.album("Studio", aster);
    db.exec("UPDATE album SET album_artist = 'Aster' WHERE id = ?", tagged);
    const auto b = track(tagged, boreal);
    // Spaces count as no tag. The album is filed under aster and its single track is by boreal, so
    // following the track's artist would have changed the album; the stored 'Aster' holds that
    // back.
    EXPECT_FALSE(reassign(b, "  "));

    const auto compilation = db.album("Mix", aster);
    // The text 'VA' differs from the coming tag and the track is alone here, so the flag is what
    // keeps this album as it is.
    db.exec("UPDATE album SET album_artist = 'VA', is_compilation = 1 WHERE id = ?", compilation);
    const auto c = track(compilation, aster);
    EXPECT_FALSE(reassign(c, "Boreal"));

    // An unknown track id is an ordinary false, not an error.
    EXPECT_FALSE(reassign(9999, "Boreal"));
    EXPECT_EQ(album_of(a), untagged);
    EXPECT_EQ(album_of(b), tagged);
    // Three albums were made above, so none of the four calls added one.
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM album"), 3);
}

TEST_F(AlbumReassign, TheOnlyTrackReFilesItsAlbum) {
    const auto tagged = db.album("Solo", aster);
    db.exec("UPDATE album SET album_artist = 'Aster' WHERE id = ?", tagged);
    const auto only = track(tagged, aster);
    // No "Solo" exists under Boreal and no other track needs the old filing, so the row keeps its
    // id and just changes artist and text.
    EXPECT_TRUE(reassign(only, "Boreal"));
    EXPECT_EQ(album_of(only), tagged);
    EXPECT_EQ(int_of("artist_id", tagged), boreal);
    EXPECT_EQ(db.text("SELECT album_artist FROM album WHERE id = ?", tagged), "Boreal");

    // Without a tag the album follows the track's own artist and keeps no text.
    const auto plain = db.album("Plain", boreal);
    const auto lone = track(plain, aster);
    // Neither side has a text here, unlike the vanished tag above, so the track's artist decides:
    // the album goes from boreal to aster.
    EXPECT_TRUE(reassign(lone, std::nullopt));
    EXPECT_EQ(int_of("artist_id", plain), aster);
    EXPECT_EQ(db.text("SELECT album_artist FROM album WHERE id = ?", plain), std::nullopt);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM album"), 2);
}

TEST_F(AlbumReassign, AMissingTargetIsCreatedWhenTheAlbumKeepsOtherTracks) {
    const auto cover = db.artwork("c0");
    const auto shared = db.album("Live", boreal, cover);
    // The year is set by hand so that finding 1999 on the new row shows it was copied from the old
    // album.
    db.exec("UPDATE album SET year = 1999, album_artist = 'Boreal' WHERE id = ?", shared);
    const auto moved = track(shared, boreal);
    track(shared, boreal, "/m/a/2.flac");
    EXPECT_TRUE(reassign(moved, "Aster"));
    const auto target = album_of(moved);
    ASSERT_TRUE(target);
    // "Live" under Aster does not exist and the second track still needs the shared row, so a new
    // row is the one way to file this track.
    EXPECT_NE(*target, shared);
    EXPECT_EQ(int_of("artist_id", *target), aster);
    EXPECT_EQ(int_of("year", *target), 1999);
    EXPECT_EQ(db.text("SELECT album_artist FROM album WHERE id = ?", *target), "Aster");
    EXPECT_EQ(int_of("artwork_id", *target), cover);
}

// The track's album is read by column name: a stored title that is not text fails
// the reassignment instead of filing the track under an empty title.
TEST_F(AlbumReassign, AStoredTitleOfAnotherTypeFailsTheReassignment) {
    const auto old_album = db.album("Live", aster);
    const auto moved = track(old_album, aster, "/m/a/1.flac");
    track(old_album, aster, "/m/a/2.flac");
    // The cast keeps the bytes and changes just the stored type, so the failure comes from the
    // type check and not from a different title.
    db.exec("UPDATE album SET album_artist = 'x', title = CAST(title AS BLOB) WHERE id = ?", old_album);
    auto done = scanner::album_artist::reassign_album(*conn, moved, "Boreal", std::nullopt, std::nullopt);
    // This tests for an error, not for a false answer: a result that holds false still converts to
    // true here.
    ASSERT_FALSE(done);
    EXPECT_NE(done.error().message.find("title"), std::string::npos) << done.error().message;
    EXPECT_EQ(album_of(moved), old_album);
}

}  // namespace
}  // namespace larkspin
