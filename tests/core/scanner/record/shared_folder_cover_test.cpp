// The folder cover of local tracks read through a scan's memo of folders: each
// track takes the cover the per-track rule chooses for its folder (names and
// extensions in their order, letter case ignored), a track with a picture of
// its own keeps that one, and the folder is listed once for all of them, DSD
// files and files whose tags cannot be read included.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/hash/blake3.hpp"
#include "core/scanner/extract/artwork.hpp"
#include "core/scanner/extract/folder_memo.hpp"
#include "core/scanner/extract/local_file.hpp"
#include "core/scanner/record/record_fixtures.hpp"
#include "support/byte_files.hpp"
#include "support/damaged_m4a.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::scanner::extract {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> image_bytes(int seed) {
    std::vector<std::uint8_t> bytes{0xFF, 0xD8, 0xFF, 0xE0};
    for (int i = 0; i < 64; ++i) bytes.push_back(static_cast<std::uint8_t>(seed * 31 + i));
    return bytes;
}

TEST(SharedFolderCover, EveryTrackOfAFolderTakesTheCoverItsOwnLookUpWouldChooseFromOneListing) {
    struct Case {
        const char* name;
        std::vector<std::string> images;
        std::optional<std::string> chosen;
        const char* format;
    };
    const Case cases[] = {
        {"cover before folder, whatever the letters", {"folder.jpg", "Cover.PNG"}, "Cover.PNG", "png"},
        {"folder before artwork", {"artwork.png", "Folder.JPG"}, "Folder.JPG", "jpg"},
        {"jpg before png within a name", {"cover.png", "COVER.jpg"}, "COVER.jpg", "jpg"},
        {"jpeg is stored as jpg", {"album.webp", "front.Jpeg"}, "front.Jpeg", "jpg"},
        {"no cover name", {"scan.jpg", "cover.txt", "cover"}, std::nullopt, ""},
    };
    const fs::path fixtures = record_fixtures::folder();
    test::TempDir music;
    test::TempDir artwork;
    ScanStats stats;
    // One memo for every folder, as one scan keeps.
    netlib::folder_memo::Memo covers(256);
    int seed = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = music.path() / std::to_string(seed);
        fs::create_directories(folder);
        std::vector<std::uint8_t> chosen_bytes;
        for (const auto& image : c.images) {
            const auto bytes = image_bytes(++seed);
            test::write_file(folder / image, bytes);
            if (c.chosen == image) chosen_bytes = bytes;
        }
        // Tracks without a picture: tagged, DSD, and one whose tags cannot be read.
        const std::vector<fs::path> plain = {folder / "a.flac", folder / "b.flac", folder / "c.DSF", folder / "d.m4a"};
        fs::copy_file(fixtures / "untagged.flac", plain[0]);
        fs::copy_file(fixtures / "untagged.flac", plain[1]);
        fs::copy_file(fixtures / "song.DSF", plain[2]);
        fs::copy_file(test::damaged_m4a_folder() / "damaged_aac_ilst_seven.m4a", plain[3]);
        const fs::path pictured = folder / "e.mp3";
        fs::copy_file(fixtures / "tagged.mp3", pictured);

        const std::uint64_t listed_before = artwork::folder_listings_made();
        std::vector<std::optional<ExtractedArtwork>> found;
        for (const auto& track : plain) {
            const auto record = read_local_file(track, artwork.path(), stats, &covers);
            ASSERT_TRUE(record) << track << ": " << record.error();
            found.push_back(record->artwork);
        }
        const auto own = read_local_file(pictured, artwork.path(), stats, &covers);
        EXPECT_EQ(artwork::folder_listings_made() - listed_before, 1u);

        ASSERT_TRUE(own) << own.error();
        ASSERT_TRUE(own->artwork);
        EXPECT_EQ(own->artwork->source, ArtworkSource::Embedded);
        for (std::size_t i = 0; i < plain.size(); ++i) {
            SCOPED_TRACE(plain[i].filename().string());
            EXPECT_EQ(found[i], artwork::find_folder_cover(plain[i], artwork.path()));
            ASSERT_EQ(found[i].has_value(), c.chosen.has_value());
            if (!found[i]) continue;
            EXPECT_EQ(found[i]->hash, blake3::hex(blake3::hash(chosen_bytes)));
            EXPECT_EQ(found[i]->format, c.format);
            EXPECT_EQ(found[i]->source, ArtworkSource::Folder);
        }
    }
}

}  // namespace
}  // namespace larkspin::scanner::extract
