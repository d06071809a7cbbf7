#include "core/scanner/upserts/albums.hpp"

#include "core/scanner/upserts/artists.hpp"
#include "upsert_fixture.hpp"

namespace larkspin {
namespace {

class AlbumUpserts : public test::UpsertTest {
protected:
    std::int64_t artist(std::string_view name) {
        return ok(scanner::upserts::upsert_artist(*conn, name, std::nullopt)).value_or(0);
    }

    std::optional<std::int64_t> album(scanner::upserts::AlbumUpsert input) {
        return ok(scanner::upserts::upsert_album(*conn, input));
    }

    // A stored track of the album, so that the folder match can see it.
    void track_in(std::int64_t album_id, std::string path) {
        db.track({.library_id = lib, .title = "t", .album_id = album_id, .file_path = std::move(path)});
    }

    std::optional<std::string> text_of(std::string_view column, std::int64_t id) {
        return db.text("SELECT " + std::string(column) + " FROM album WHERE id = ?", id);
    }
    std::optional<std::int64_t> int_of(std::string_view column, std::int64_t id) {
        return db.integer("SELECT " + std::string(column) + " FROM album WHERE id = ?", id);
    }
};

TEST_F(AlbumUpserts, AlbumArtistTagThenCompilationFlagThenTrackArtist) {
    const auto aster = artist("Aster");
    EXPECT_EQ(ok(scanner::upserts::resolve_album_artist(aster, *conn, "  Boreal ", std::nullopt, true)),
              (scanner::upserts::ResolvedAlbumArtist{artist("Boreal"), "Boreal"}));
    const auto various = ok(scanner::upserts::resolve_album_artist(aster, *conn, "   ", std::nullopt, true));
    EXPECT_EQ(various.album_artist, "Various Artists");
    EXPECT_EQ(db.text("SELECT canonical_name FROM artist WHERE id = ?", *various.artist_id), "various artists");
    EXPECT_EQ(ok(scanner::upserts::resolve_album_artist(aster, *conn, std::nullopt, std::nullopt, false)),
              (scanner::upserts::ResolvedAlbumArtist{aster, std::nullopt}));
    EXPECT_EQ(ok(scanner::upserts::resolve_album_artist(std::nullopt, *conn, std::nullopt, std::nullopt, false)),
              (scanner::upserts::ResolvedAlbumArtist{}));
}

TEST_F(AlbumUpserts, FilesOfOneAlbumShareTheRowOfTheFirstSpelling) {
    const auto aster = artist("Aster");
    const auto first =
        album({.fallback_artist = aster, .year = 2001, .title = "Summer Songs", .file_path = "/m/a/1.flac"});
    ASSERT_TRUE(first);
    EXPECT_EQ(album({.fallback_artist = aster, .year = 2005, .title = "SUMMER SONGS ", .file_path = "/m/a/2.flac"}),
              first);
    EXPECT_EQ(text_of("title", *first), "Summer Songs");
    EXPECT_EQ(int_of("year", *first), 2001);
    EXPECT_EQ(text_of("pinyin", *first), "");
    EXPECT_EQ(text_of("album_artist", *first), std::nullopt);
    EXPECT_EQ(count("album"), 1);

    EXPECT_EQ(album({.fallback_artist = aster, .title = "  ", .file_path = "/m/a/3.flac", .compilation = true}),
              std::nullopt);
    EXPECT_EQ(count("album"), 1);
}

TEST_F(AlbumUpserts, AnAlbumWithoutArtistIsSharedByTitle) {
    const auto first = album({.title = "Demos", .file_path = "/m/x/1.flac"});
    EXPECT_EQ(int_of("artist_id", *first), std::nullopt);
    EXPECT_EQ(album({.title = "demos", .file_path = "/m/y/2.flac"}), first);
}

TEST_F(AlbumUpserts, ACompilationFlaggedOnceGathersItsFolderByTitle) {
    const auto first = album(
        {.fallback_artist = artist("Aster"), .title = "Hits", .file_path = "/m/hits/1.flac", .compilation = true});
    ASSERT_TRUE(first);
    EXPECT_EQ(int_of("is_compilation", *first), 1);
    EXPECT_EQ(text_of("album_artist", *first), "Various Artists");
    track_in(*first, "/m/hits/1.flac");

    // Same folder, another artist, no flag: found through the folder.
    EXPECT_EQ(album({.fallback_artist = artist("Boreal"), .title = "HITS", .file_path = "/m/hits/./2.flac"}), first);
    // Another folder (Linux paths compare their case): an album of its own.
    const auto apart = album({.fallback_artist = artist("Boreal"), .title = "Hits", .file_path = "/m/Hits/2.flac"});
    EXPECT_NE(apart, first);
    EXPECT_EQ(int_of("artist_id", *apart), artist("Boreal"));
    // An album-artist tag of spaces only is still a tag: no folder match.
    const auto blank_tag = album(
        {.fallback_artist = artist("Cirrus"), .title = "Hits", .file_path = "/m/hits/3.flac", .album_artist = "  "});
    EXPECT_NE(blank_tag, first);
    EXPECT_EQ(int_of("artist_id", *blank_tag), artist("Cirrus"));
}

TEST_F(AlbumUpserts, WindowsFolderMatchIgnoresCaseAndTheLowerIdWins) {
    const auto various = [&](std::string_view path) {
        return album(
            {.fallback_artist = artist("Aster"), .title = "Mix", .file_path = path, .album_artist = "Various Artists"});
    };
    const auto low = various(R"(D:\Music\Mix\1.flac)");
    track_in(*low, R"(D:\Music\Mix\1.flac)");
    db.exec("UPDATE album SET is_compilation = 1 WHERE id = ?", *low);
    // A second compilation of the same title filed under another artist.
    const auto high = album({.title = "Mix", .file_path = R"(D:\Music\Mix\2.flac)", .album_artist = "Label"});
    db.exec("UPDATE album SET is_compilation = 1 WHERE id = ?", *high);
    track_in(*high, R"(D:\Music\Mix\2.flac)");
    ASSERT_LT(*low, *high);
    EXPECT_EQ(album({.fallback_artist = artist("Boreal"), .title = "Mix", .file_path = R"(d:\music\mix\9.flac)"}), low);
}

TEST_F(AlbumUpserts, AFoundAlbumGainsTheFlagButKeepsItsFirstArtistText) {
    const auto first = album(
        {.fallback_artist = artist("Aster"), .title = "Live", .file_path = "/m/l/1.flac", .album_artist = "Boreal"});
    EXPECT_EQ(int_of("is_compilation", *first), 0);
    EXPECT_EQ(album({.title = "Live", .file_path = "/m/l/2.flac", .album_artist = "BOREAL", .compilation = true}),
              first);
    EXPECT_EQ(int_of("is_compilation", *first), 1);
    EXPECT_EQ(text_of("album_artist", *first), "Boreal");
    // A later unflagged file never clears the flag.
    EXPECT_EQ(album({.title = "Live", .file_path = "/m/l/3.flac", .album_artist = "Boreal"}), first);
    EXPECT_EQ(int_of("is_compilation", *first), 1);
}

}  // namespace
}  // namespace larkspin
