// Covers from a file's tags and from the track's folder, written to the artwork
// cache under their content hash.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>

#include "artwork_fixture.hpp"
#include "core/scanner/extract/artwork.hpp"
#include "core/scanner/upserts/artwork.hpp"
#include "support/byte_files.hpp"
#include "support/image_files.hpp"

namespace larkspin::scanner {
namespace {

namespace fs = std::filesystem;

using test_support::ArtworkFixture;
using test_support::hash_of;
using test_support::picture_bytes;
using test_support::write_bytes_to;

std::vector<std::uint8_t> bytes_text(std::string_view text) { return {text.begin(), text.end()}; }

Picture picture(std::uint8_t type, std::vector<std::uint8_t> data, std::optional<std::string> mime = std::nullopt) {
    Picture p;
    p.type = type;
    p.mime = std::move(mime);
    p.data = std::move(data);
    return p;
}

// Pairs the two lookups the way a caller has to: the leading bytes decide, and the declared type
// is asked only when they match no known picture.
TEST(EmbeddedArtworkFormat, ContentFirstThenTheDeclaredType) {
    const std::vector<std::uint8_t> jpeg{0xFF, 0xD8, 0xFF, 0xE0};
    const std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The length of 16 is needed because the text holds zero bytes; a view made from the bare
    // literal would end after five characters and lose the WEBP mark.
    const auto webp = bytes_text(std::string_view("RIFF\x10\0\0\0WEBPVP8 ", 16));
    const auto unknown = bytes_text("????????????");
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::optional<std::string> mime;
        const char* format;
    };
    // The PNG declared as image/jpeg stays "png" because its bytes win. Two JPEG bytes are too few
    // to match, so that case falls through to image/gif. GIF bytes are not matched by content
    // either, so without a declared type they become "bin", as does the unlisted image/x-webp. The
    // declared type is compared without regard to letter case.
    const Case cases[] = {
        {"jpeg bytes", jpeg, std::nullopt, "jpg"},
        {"png declared as jpeg", png, "image/jpeg", "png"},
        {"webp bytes", webp, "image/png", "webp"},
        {"two jpeg bytes only", {0xFF, 0xD8}, "image/gif", "gif"},
        {"gif bytes go by their declared type", {'G', 'I', 'F', '8', '9', 'a', 1, 0}, std::nullopt, "bin"},
        {"unknown without mime", unknown, std::nullopt, "bin"},
        {"IMAGE/WEBP", unknown, "IMAGE/WEBP", "webp"},
        {"image/x-webp", unknown, "image/x-webp", "bin"},
        {"image/tiff", unknown, "image/tiff", "tiff"},
        {"image/bmp", unknown, "image/bmp", "bmp"},
        {"image/png", unknown, "image/png", "png"},
        {"image/jpeg", unknown, "image/jpeg", "jpg"},
    };
    for (const auto& c : cases) {
        const auto by_content = artwork::image_extension_by_magic(c.bytes);
        const std::string format = by_content ? std::string(*by_content) : artwork::extension_for_mime(c.mime);
        EXPECT_EQ(format, c.format) << c.name;
    }
}

using CoverFiles = ArtworkFixture;

TEST_F(CoverFiles, TheFrontCoverWithDataIsChosen) {
    const auto back = picture_bytes(1);
    const auto front = picture_bytes(2);
    const auto other = picture_bytes(3);
    struct Case {
        const char* name;
        std::vector<Picture> pictures;
        std::optional<std::vector<std::uint8_t>> stored;
    };
    // A front cover wins even when it comes second in the list. When the front cover has no data
    // it is skipped, and the picture of type 0 is taken ahead of the back cover that follows it.
    // Pictures without any data count as no picture at all.
    const Case cases[] = {
        {"back then front", {picture(4, back), picture(kFrontCover, front)}, front},
        {"empty front cover", {picture(kFrontCover, {}), picture(0, other), picture(4, back)}, other},
        {"no data anywhere", {picture(kFrontCover, {}), picture(4, {})}, std::nullopt},
        {"no pictures", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto saved = artwork::save_embedded_artwork(c.pictures, art_);
        // This has to stop the test on a mismatch, because the checks below dereference c.stored
        // whenever something was saved.
        ASSERT_EQ(saved.has_value(), c.stored.has_value());
        if (!saved) continue;
        EXPECT_EQ(saved->hash, hash_of(*c.stored));
        EXPECT_EQ(saved->format, "png");
        EXPECT_EQ(saved->source, ArtworkSource::Embedded);
        // The cache file is named by hash and format, and it holds the tag's bytes unchanged
        // rather than a re-encoded picture.
        EXPECT_EQ(test::read_file(art_ / (saved->hash + ".png")), *c.stored);
    }
}

TEST_F(CoverFiles, OneCoverForAWholeAlbumGivesOneFileOneRowAndThumbnails) {
    const auto library = db_.library("Music");
    const auto album = db_.album("Album", std::nullopt);
    ASSERT_TRUE(test::draw_image(dir_.path() / "cover.jpg", "color=c=orange:s=300x300"));
    const std::vector<Picture> pictures{picture(kFrontCover, test::read_file(dir_.path() / "cover.jpg"), "image/jpeg")};
    // Each round saves the same bytes again, as a scan of five tracks with one shared cover would.
    // The hash is equal each time, so the later saves must land on the existing file and row.
    for (int n = 0; n < 5; ++n) {
        const auto track = db_.track({.library_id = library, .title = "t" + std::to_string(n), .album_id = album});
        const auto saved = artwork::save_embedded_artwork(pictures, art_);
        ASSERT_TRUE(saved);
        ASSERT_TRUE(upserts::set_track_artwork(conn(), track, saved));
    }
    const std::string hash = hash_of(pictures[0].data);
    // cache_files() leaves out names with _1x or _2x, so this holds whether or not the background
    // job has already written its thumbnails.
    EXPECT_EQ(cache_files(), std::vector<std::string>{hash + ".jpg"});
    EXPECT_EQ(db_.integer("SELECT COUNT(*) FROM artwork"), 1);
    // One distinct link here together with five linked tracks below means that the tracks share a
    // single row.
    EXPECT_EQ(db_.integer("SELECT COUNT(DISTINCT artwork_id) FROM track WHERE artwork_id IS NOT NULL"), 1);
    EXPECT_EQ(db_.integer("SELECT COUNT(*) FROM track WHERE artwork_id IS NOT NULL"), 5);
    EXPECT_EQ(db_.text("SELECT format FROM artwork"), "jpg");
    // Thumbnails are made in the background after the save has returned, so both files must be
    // waited for before their headers are read.
    ASSERT_TRUE(test::wait_until(
        [&] { return fs::exists(art_ / (hash + "_1x.jpg")) && fs::exists(art_ / (hash + "_2x.jpg")); }));
    test::JpegHeader small, large;
    ASSERT_TRUE(test::read_jpeg_header(test::read_file(art_ / (hash + "_1x.jpg")), small));
    ASSERT_TRUE(test::read_jpeg_header(test::read_file(art_ / (hash + "_2x.jpg")), large));
    // The source is a 300x300 square, so checking one side of each thumbnail is enough: 64 pixels
    // for _1x and 128 for _2x.
    EXPECT_EQ(small.width, 64);
    EXPECT_EQ(large.height, 128);
}

TEST_F(CoverFiles, AnUnwritableArtworkFolderLogsEachAttemptAndGivesNone) {
    // A regular file stands where a parent directory is needed, so creating the folder below it
    // fails even for a user whom permission bits would not stop.
    write_bytes_to(dir_.path() / "blocker", {1});
    const fs::path unwritable = dir_.path() / "blocker" / "artwork";
    auto& log = test::LogCapture::instance();
    // The log capture is one shared instance that may already hold such lines from earlier tests,
    // so only the growth of each count is checked.
    const auto embedded_before = log.count("failed to write artwork");
    const auto folder_before = log.count("failed to write folder covers");
    const std::vector<Picture> pictures{picture(kFrontCover, picture_bytes(4))};
    EXPECT_FALSE(artwork::save_embedded_artwork(pictures, unwritable));
    // The same picture is tried again on purpose: a failure is not remembered, so the second
    // attempt logs its own line and the count rises by 2.
    EXPECT_FALSE(artwork::save_embedded_artwork(pictures, unwritable));
    EXPECT_FALSE(artwork::save_folder_cover(picture_bytes(5), "png", unwritable));
    EXPECT_EQ(log.count("failed to write artwork"), embedded_before + 2);
    EXPECT_EQ(log.count("failed to write folder covers"), folder_before + 1);
    EXPECT_NE(log.text().find("warning larkspin::scanner::artwork: failed to write artwork path="), std::string::npos);
}

TEST_F(CoverFiles, FolderCoverNamesAndExtensionsInPreferenceOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::optional<std::string> chosen;
        const char* format;
    };
    // The name is ranked before the extension: Cover.PNG beats folder.jpg although jpg comes
    // before png under the same name. Letter case matters in neither part. The files of the two
    // cases without a result fail on the name (scan.jpg), on the extension (cover.txt, cover.jp)
    // or on having nothing before or after the dot.
    const Case cases[] = {
        {"folder before artwork", {"artwork.png", "Folder.JPG"}, "Folder.JPG", "jpg"},
        {"cover before folder", {"folder.jpg", "Cover.PNG"}, "Cover.PNG", "png"},
        {"jpg before png", {"cover.png", "cover.jpg"}, "cover.jpg", "jpg"},
        {"jpeg is written jpg", {"cover.JPEG"}, "cover.JPEG", "jpg"},
        {"front before album", {"album.webp", "front.gif"}, "front.gif", "gif"},
        {"tiff is last", {"albumart.tiff", "albumart.bmp"}, "albumart.bmp", "bmp"},
        {"no cover name", {"scan.jpg", "cover.txt", "cover"}, std::nullopt, ""},
        {"a cover's extension must end the name", {".jpg", "cover.jpg.flac", "cover.jp", "cover."}, std::nullopt, ""},
        {"the extension in any letter case", {"01 track.flac", "FRONT.Png"}, "FRONT.Png", "png"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // n also counts the files written so far. It gives each case a fresh folder only because
        // each case lists at least one file; a case with no files would share its folder with the
        // next one.
        const fs::path album = music_ / ("album" + std::to_string(n));
        std::map<std::string, std::vector<std::uint8_t>> contents;
        for (const auto& file : c.files) {
            // The growing seed gives each file a different colour and so a different hash, which
            // lets the hash check below tell exactly which file was picked.
            contents[file] = picture_bytes(10 + n++);
            write_bytes_to(album / file, contents[file]);
        }
        // The track path only says which folder to search. Just the last case writes a file of
        // that name, so the track itself need not exist.
        const auto found = artwork::find_folder_cover(album / "01 track.flac", art_);
        ASSERT_EQ(found.has_value(), c.chosen.has_value());
        // The album directory itself names the same cover.
        EXPECT_EQ(artwork::find_folder_artwork(album, art_), found);
        if (!found) continue;
        EXPECT_EQ(found->hash, hash_of(contents[*c.chosen]));
        EXPECT_EQ(found->format, c.format);
        EXPECT_EQ(found->source, ArtworkSource::Folder);
        // The cached name takes the normalised format, so cover.JPEG is stored with the ending
        // .jpg while its bytes stay as they were.
        EXPECT_EQ(test::read_file(art_ / (found->hash + "." + c.format)), contents[*c.chosen]);
    }
}

TEST_F(CoverFiles, NoCoverFromAnEmptyFileOrAMissingFolder) {
    write_bytes_to(music_ / "empty" / "cover.jpg", {});
    EXPECT_FALSE(artwork::find_folder_cover(music_ / "empty" / "a.flac", art_));
    EXPECT_FALSE(artwork::find_folder_cover(music_ / "missing" / "a.flac", art_));
    EXPECT_FALSE(artwork::save_folder_cover({}, "jpg", art_));
    // Checked before the next save, which does write a file: an empty cover, a missing folder and
    // empty data must leave nothing in the cache.
    EXPECT_TRUE(cache_files().empty());
    // A cover without an extension hint is stored as jpg.
    const auto stored = artwork::save_folder_cover(picture_bytes(1), std::nullopt, art_);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->format, "jpg");
}

// A folder image the scan would store is read only when it is a regular file
// within the bound: a pipe named like a cover never holds the scan, and a huge
// one is passed over by its length.
TEST_F(CoverFiles, APipeOrAnOversizedFolderImageIsPassedOver) {
    fs::create_directories(music_ / "pipe");
    // Nothing opens the writing end of this pipe, so an ordinary blocking open for reading would
    // wait forever and hang the test here.
    ASSERT_EQ(::mkfifo((music_ / "pipe" / "cover.jpg").c_str(), 0600), 0);
    EXPECT_FALSE(artwork::find_folder_cover(music_ / "pipe" / "a.flac", art_));
    write_bytes_to(music_ / "huge" / "cover.jpg", picture_bytes(1));
    // Growing the file keeps the picture's bytes at its start and fills the rest with zeros, so it
    // is the length alone, one byte over the bound, that rules it out.
    fs::resize_file(music_ / "huge" / "cover.jpg", artwork::kMaxFolderImageBytes + 1);
    EXPECT_FALSE(artwork::find_folder_cover(music_ / "huge" / "a.flac", art_));
    EXPECT_TRUE(cache_files().empty());
    // One byte shorter, the same file is accepted, so the bound itself is still an allowed size.
    fs::resize_file(music_ / "huge" / "cover.jpg", artwork::kMaxFolderImageBytes);
    EXPECT_TRUE(artwork::find_folder_cover(music_ / "huge" / "a.flac", art_));
}

}  // namespace
}  // namespace larkspin::scanner
