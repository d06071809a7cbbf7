// Artist pictures found beside the tracks and linked to artists without artwork.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "artwork_fixture.hpp"
#include "core/canonical/names.hpp"
#include "core/scanner/extract/artist_images.hpp"
#include "core/scanner/upserts/artist_images.hpp"
#include "support/byte_files.hpp"

namespace larkspin::scanner {
namespace {

namespace fs = std::filesystem;

using test_support::ArtworkFixture;
using test_support::hash_of;
using test_support::picture_bytes;
using test_support::write_bytes_to;

// Tests call the lookup on its own or through assign, which works on the fixture's database and
// art folder. Calls to assign within one test share state_ and so behave like files of one scan;
// setting state_ to a new value starts another scan.
class ArtistImages : public ArtworkFixture {
protected:
    // Writes a picture (distinct per call) and gives its bytes.
    std::vector<std::uint8_t> put_picture(const fs::path& path) {
        // The counter gives each picture its own bytes and so its own hash, which is how the tests
        // tell which file was picked.
        auto bytes = picture_bytes(++pictures_);
        write_bytes_to(path, bytes);
        return bytes;
    }
    // The join finds no row for an artist without artwork, so an empty result means that nothing
    // is linked.
    std::optional<std::string> artist_picture_hash(std::int64_t artist) {
        return db_.text("SELECT aw.hash FROM artist a JOIN artwork aw ON aw.id = a.artwork_id WHERE a.id = ?", artist);
    }
    std::optional<std::string> artist_picture_format(std::int64_t artist) {
        return db_.text("SELECT aw.format FROM artist a JOIN artwork aw ON aw.id = a.artwork_id WHERE a.id = ?",
                        artist);
    }
    // The track is only a path here and need not exist as a file. A failed assertion leaves this
    // helper but not the calling test, which goes on to its own checks.
    void assign(std::vector<std::int64_t> ids, const fs::path& track, std::optional<std::string> credit,
                std::vector<std::string> mbids = {}) {
        auto done =
            artist_images::assign_from_folder(conn(), ids, track.string(), credit, mbids, art_, state_);
        ASSERT_TRUE(done) << done.error().message;
    }

    // Remembers the folder listings and which artists were already tried in a folder, from one
    // assign call to the next.
    artist_images::ArtistImageScanState state_;
    int pictures_ = 0;
};

TEST_F(ArtistImages, PickPrefersTheArtistsNameThenTheGenericNamesInOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::optional<std::string> picked;
        const char* format;
    };
    // The names mix upper and lower case on purpose: "Daft Punk.JPG" must match the artist's key,
    // and both JPG and JPEG must be reported as "jpg".
    const Case cases[] = {
        {"own name before artist", {"artist.png", "Daft Punk.JPG"}, "Daft Punk.JPG", "jpg"},
        {"artist before band", {"band.jpg", "artist.png"}, "artist.png", "png"},
        {"performer before band", {"Band.JPEG", "performer.gif"}, "performer.gif", "gif"},
        {"band alone", {"Band.JPEG"}, "Band.JPEG", "jpg"},
        {"not an image", {"artist.txt", "daft punk.pdf"}, std::nullopt, ""},
        {"a folder is no picture", {}, std::nullopt, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder per case keeps the files of one case from being picked in the next.
        const fs::path album = music_ / ("pick" + std::to_string(n++));
        // Creates the album folder as well. As this entry is present in each case, the last one,
        // which has no files, shows that a folder is not taken for a picture.
        fs::create_directories(album / "artist.jpg");  // a folder with a picture's name
        std::map<std::string, std::vector<std::uint8_t>> contents;
        for (const auto& file : c.files) contents[file] = put_picture(album / file);
        const auto found =
            artist_images::find_artist_image(album / "01.flac", canonical::canonicalize("Daft Punk"), art_);
        // Must be fatal: the lines below read c.picked, which holds a value only if both sides
        // agree.
        ASSERT_EQ(found.has_value(), c.picked.has_value());
        if (!found) continue;
        EXPECT_EQ(found->hash, hash_of(contents[*c.picked]));
        EXPECT_EQ(found->format, c.format);
        EXPECT_EQ(found->source, ArtworkSource::Folder);
    }
}

TEST_F(ArtistImages, LooksInTheTrackFolderAndUpToTwoAbove) {
    // The only picture, placed at the top, so each case differs just in how far below it the track
    // lies.
    put_picture(music_ / "artist.jpg");
    struct Case {
        fs::path track;
        bool found;
    };
    // Three folders are looked in: for Artist/Album/a.flac these are Album, Artist and the music
    // folder. With CD1 added they are CD1, Album and Artist, and the picture is one level too
    // high. None of these subfolders exist on disk, so the walk must also pass through missing
    // ones.
    const Case cases[] = {
        {music_ / "a.flac", true},
        {music_ / "Album" / "a.flac", true},
        {music_ / "Artist" / "Album" / "a.flac", true},
        {music_ / "Artist" / "Album" / "CD1" / "a.flac", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(artist_images::find_artist_image(c.track, "nina simone", art_).has_value(), c.found) << c.track;
    }
    EXPECT_FALSE(artist_images::find_artist_image(music_ / "a.flac", "", art_));  // an empty key finds nothing
    // Near the root the walk ends at the root, and a bare name has no folder.
    EXPECT_FALSE(artist_images::find_artist_image("/no-such-track.flac", "nina simone", art_));
    EXPECT_FALSE(artist_images::find_artist_image("no-such-track.flac", "nina simone", art_));
}

TEST_F(ArtistImages, TheNearestFolderWithAPickWins) {
    const auto near = put_picture(music_ / "Nina Simone" / "Album" / "nina simone.png");
    // This one would do for the artist too, but it lies one folder further from the track.
    put_picture(music_ / "Nina Simone" / "artist.jpg");
    const auto artist = db_.artist("Nina Simone");
    assign({artist}, music_ / "Nina Simone" / "Album" / "01.flac", "Nina Simone");
    EXPECT_EQ(artist_picture_hash(artist), hash_of(near));
    EXPECT_EQ(artist_picture_format(artist), "png");
    EXPECT_EQ(db_.text("SELECT source FROM artwork"), "folder");
}

TEST_F(ArtistImages, EachCreditedArtistGetsItsOwnPicture) {
    const fs::path album = music_ / "Duets";
    const auto a = put_picture(album / "Ella Fitzgerald.jpg");
    // The file name is in lower case while the artist is not, so the match must ignore case.
    // Neither file has a generic name that would suit both artists.
    const auto b = put_picture(album / "louis armstrong.png");
    const auto ella = db_.artist("Ella Fitzgerald");
    const auto louis = db_.artist("Louis Armstrong");
    assign({ella, louis}, album / "01.flac", "Ella Fitzgerald; Louis Armstrong");
    EXPECT_EQ(artist_picture_hash(ella), hash_of(a));
    EXPECT_EQ(artist_picture_hash(louis), hash_of(b));
}

TEST_F(ArtistImages, SkipsWhatMustNotOrNeedNotBeLookedAt) {
    const fs::path album = music_ / "Album";
    // A generic name fits any artist, so where nothing is linked below, the cause is the artist or
    // the call and not a lack of pictures.
    put_picture(album / "artist.jpg");
    db_.exec("INSERT INTO artwork (hash, format, source, created_at) VALUES ('user', 'jpg', 'manual', 0)");
    const auto with_art = db_.artist("Has Art");
    db_.exec("UPDATE artist SET artwork_id = (SELECT id FROM artwork WHERE hash = 'user') WHERE id = ?", with_art);
    const auto va = db_.artist("Various Artists");
    const auto twin_a = db_.artist("Twin");
    // Inserted by hand to give the second artist a canonical name that differs from the key made
    // from its credited name.
    const auto twin_b = db_.insert("INSERT INTO artist (name, canonical_name) VALUES ('TWIN', 'twin (2)')");
    const auto net = db_.artist("Network Artist");

    assign({with_art}, album / "1.flac", "Has Art");
    assign({va}, album / "2.flac", "Various Artists");
    // Two names with one key, told apart only by their MusicBrainz ids.
    assign({twin_a, twin_b}, album / "3.flac", "Twin; TWIN", {"mb-1", "mb-2"});
    artist_images::ArtistImageScanState fresh;
    // The path names a network source and not a local folder, so there is nothing beside the track
    // to list. It runs with a state of its own, apart from the calls around it.
    auto done = artist_images::assign_from_folder(conn(), std::vector<std::int64_t>{net}, "lsnet://src-1/Album/4.flac",
                                                  std::string("Network Artist"), {}, art_, fresh);
    ASSERT_TRUE(done);
    assign({net}, album / "5.flac", std::nullopt);  // no credit text

    EXPECT_EQ(artist_picture_hash(with_art), "user");
    EXPECT_FALSE(artist_picture_hash(va));
    EXPECT_FALSE(artist_picture_hash(twin_a));
    EXPECT_FALSE(artist_picture_hash(twin_b));
    EXPECT_FALSE(artist_picture_hash(net));
    EXPECT_TRUE(cache_files().empty());  // nothing was even read
}

TEST_F(ArtistImages, AFolderIsTriedOncePerArtistAndScan) {
    const fs::path album = music_ / "Album";
    const auto artist = db_.artist("Somebody");
    // Finds nothing, and that miss is what state_ remembers for the next call.
    assign({artist}, album / "1.flac", "Somebody");
    EXPECT_FALSE(artist_picture_hash(artist));
    put_picture(album / "artist.jpg");
    assign({artist}, album / "2.flac", "Somebody");  // same folder, same scan: not tried again
    EXPECT_FALSE(artist_picture_hash(artist));
    state_ = {};
    assign({artist}, album / "3.flac", "Somebody");  // a new scan sees the file
    EXPECT_TRUE(artist_picture_hash(artist));
}

// The scan's readers list the folders above each file while its writer picks:
// the writer must pick from those listings, whichever reader made them, and the
// readers racing on one folder must all end with the one list kept.
TEST_F(ArtistImages, TheWriterPicksFromTheListingsItsReadersMade) {
    const fs::path album = music_ / "Artist" / "Album";
    fs::create_directories(album);
    const auto artist = db_.artist("Somebody");
    // Sized before the threads start, so each reader writes to its own element and the vector
    // never moves; the elements need no lock.
    std::vector<std::shared_ptr<const std::vector<artist_images::FolderImage>>> seen(8);
    {
        // The threads join when this vector goes out of scope, so the block must end before the
        // results are read.
        std::vector<std::jthread> readers;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            // The index is captured by value because the loop changes it while the threads run.
            readers.emplace_back([&, i] {
                const fs::path track = album / (std::to_string(i) + ".flac");
                state_.cache.list_folders_above(track);
                seen[i] = state_.cache.listing(album.native());
            });
        }
    }
    // Compares shared pointers, not contents: the readers must hold the very same list. Lists of
    // an empty folder would look equal even if each reader had made its own.
    for (const auto& list : seen) EXPECT_EQ(list, seen.front());

    // Added once the readers listed the folders: the writer does not list again.
    put_picture(album / "artist.jpg");
    put_picture(music_ / "Artist" / "Somebody.png");
    assign({artist}, album / "0.flac", "Somebody");
    EXPECT_FALSE(artist_picture_hash(artist));
    EXPECT_TRUE(cache_files().empty());

    // With the listings gone, the folders are read again and the pictures added above are seen.
    state_ = {};
    assign({artist}, album / "0.flac", "Somebody");
    EXPECT_TRUE(artist_picture_hash(artist));
}

// The writer drops the lists of the folders it left; those still above the
// next file stay as they were listed, the others are listed anew when asked for.
TEST_F(ArtistImages, LeavingAFolderDropsOnlyTheListsTheNextFileDoesNotUse) {
    const fs::path artist_folder = music_ / "Artist";
    const fs::path first = artist_folder / "First";
    const fs::path second = artist_folder / "Second";
    fs::create_directories(first);
    fs::create_directories(second);
    auto& cache = state_.cache;
    // Lists First, Artist and the music folder, all before any picture exists, so each of these
    // lists starts out empty.
    cache.list_folders_above(first / "1.flac");
    const auto first_before = cache.listing(first.native());
    const auto artist_before = cache.listing(artist_folder.native());
    const auto music_before = cache.listing(music_.native());
    // Added after the listing, so whether a later list shows a picture tells if the folder was
    // listed again.
    put_picture(first / "artist.jpg");
    put_picture(artist_folder / "artist.png");

    // Another file of the same folder keeps every list.
    cache.forget_folders_left((first / "1.flac").native(), (first / "2.flac").native());
    EXPECT_EQ(cache.listing(first.native()), first_before);

    // Of the folders above the old file, Artist and the music folder are also above the new one
    // and keep their lists. Only First is dropped.
    cache.forget_folders_left((first / "2.flac").native(), (second / "1.flac").native());
    EXPECT_EQ(cache.listing(artist_folder.native()), artist_before);
    EXPECT_EQ(cache.listing(music_.native()), music_before);
    const auto first_after = cache.listing(first.native());
    // The old list is still held by first_before, so its address cannot be used again and a
    // different pointer proves that a new list was made.
    EXPECT_NE(first_after, first_before);
    ASSERT_EQ(first_after->size(), 1U);
    EXPECT_EQ(first_after->front().stem, "artist");
    // The folder does hold artist.png by now, so an empty list shows that the earlier listing is
    // still in use.
    EXPECT_TRUE(cache.listing(artist_folder.native())->empty());
}

// Leaving a folder forgets the artists tried in it, while another file of the
// same folder does not: a folder the scan comes back to is looked in again.
TEST_F(ArtistImages, AFolderLeftIsLookedInAgainWhenTheScanComesBack) {
    const fs::path first = music_ / "Artist" / "First";
    const fs::path second = music_ / "Artist" / "Second";
    fs::create_directories(first);
    fs::create_directories(second);
    const auto artist = db_.artist("Somebody");
    assign({artist}, first / "1.flac", "Somebody");
    // Placed after the first try, so it can be linked only once that try has been forgotten.
    put_picture(first / "artist.png");

    // Both files lie in the same folder, so nothing is forgotten and the next assign still skips
    // the artist.
    artist_images::leave_folder(state_, (first / "1.flac").native(), (first / "2.flac").native());
    assign({artist}, first / "2.flac", "Somebody");
    EXPECT_FALSE(artist_picture_hash(artist));

    // The scan moves to Second, which drops what was remembered of First. The assign after it goes
    // back to First and tries again.
    artist_images::leave_folder(state_, (first / "2.flac").native(), (second / "1.flac").native());
    assign({artist}, first / "3.flac", "Somebody");
    EXPECT_TRUE(artist_picture_hash(artist));
}

TEST_F(ArtistImages, OnePictureBesideTwoArtistsIsOneFileAndOneRow) {
    const auto first = db_.artist("First");
    const auto second = db_.artist("Second");
    const auto bytes = put_picture(music_ / "Split" / "artist.jpg");
    // The two artists are handled in separate calls, so the second must find the row and the file
    // that the first one made.
    assign({first}, music_ / "Split" / "a.flac", "First");
    assign({second}, music_ / "Split" / "b.flac", "Second");
    EXPECT_EQ(artist_picture_hash(first), hash_of(bytes));
    EXPECT_EQ(artist_picture_hash(second), hash_of(bytes));
    EXPECT_EQ(db_.integer("SELECT COUNT(*) FROM artwork"), 1);
    // The cached file is named after the hash of its content, so the same picture can take up only
    // one file.
    EXPECT_EQ(cache_files(), std::vector<std::string>{hash_of(bytes) + ".jpg"});
}

TEST_F(ArtistImages, EmptyOrUnwritablePicturesGiveNoneAndOnlyAFailedWriteLogs) {
    auto& log = test::LogCapture::instance();
    // The log is shared by the whole program, so only the change in the count from here on says
    // anything.
    const auto before = log.count("failed to write artist image");
    write_bytes_to(music_ / "Empty" / "artist.jpg", {});
    EXPECT_FALSE(artist_images::find_artist_image(music_ / "Empty" / "a.flac", "x", art_));
    EXPECT_EQ(log.count("failed to write artist image"), before);

    put_picture(music_ / "Full" / "artist.jpg");
    // A regular file stands where a parent folder would be needed, so the art folder below it
    // cannot be created and the write must fail.
    write_bytes_to(dir_.path() / "blocker", {1});
    EXPECT_FALSE(artist_images::find_artist_image(music_ / "Full" / "a.flac", "x", dir_.path() / "blocker" / "art"));
    // Repeated to show that each failed write logs its own line, hence the count of two.
    EXPECT_FALSE(artist_images::find_artist_image(music_ / "Full" / "a.flac", "x", dir_.path() / "blocker" / "art"));
    EXPECT_EQ(log.count("failed to write artist image"), before + 2);
}

TEST_F(ArtistImages, LinkKeepsArtworkSetMeanwhile) {
    const auto artist = db_.artist("Raced");
    const auto user = db_.artwork("user-pick");
    db_.exec("UPDATE artist SET artwork_id = ? WHERE id = ?", user, artist);
    // Succeeds although the artist already has artwork: a picture chosen in the meantime is kept
    // and is not an error.
    ASSERT_TRUE(artist_images::link_local_artist_image(conn(), artist, {"found", "jpg", ArtworkSource::Folder}));
    EXPECT_EQ(artist_picture_hash(artist), "user-pick");
    EXPECT_EQ(db_.integer("SELECT COUNT(*) FROM artwork WHERE hash = 'found'"), 1);  // the row stays
}

TEST_F(ArtistImages, VariousArtistsPictureComesFromItsAlbumsFolders) {
    const auto library = db_.library("Music");
    auto link = [&] {
        // The result has two levels. A failed call is reported by the check below and then
        // flattened to an empty value. Otherwise an empty value means that there was no artist to
        // link, and the bool says whether a picture was found.
        auto linked = artist_images::link_va_artist_image(conn(), art_);
        EXPECT_TRUE(linked);
        return linked.value_or(std::nullopt);
    };
    EXPECT_EQ(link(), std::nullopt);  // no such artist
    const auto va = db_.artist("Various Artists");
    // The artist is tied to the track only through this album. The track's file path then gives
    // the folder to look in.
    const auto album = db_.album("Hits", va);
    db_.track({.library_id = library, .title = "a", .album_id = album,
               .file_path = (music_ / "Hits" / "01.flac").string()});
    // False and not empty: the artist exists and has no artwork, so the search was made and found
    // nothing.
    EXPECT_EQ(link(), std::optional<bool>(false));  // nothing beside its tracks
    const auto bytes = put_picture(music_ / "Hits" / "Various Artists.png");
    EXPECT_EQ(link(), std::optional<bool>(true));
    EXPECT_EQ(artist_picture_hash(va), hash_of(bytes));
    EXPECT_EQ(link(), std::nullopt);  // it has artwork now
}

}  // namespace
}  // namespace larkspin::scanner
