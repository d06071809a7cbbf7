// The covers of a folder of many tracks: a scan looks at the folder once for
// its cover however many of its tracks lack a picture of their own (a folder
// listed for each track costs the square of its size in names read), a cover
// added between two scans is taken by the tracks the second one reads, and
// through the program every track of a flat folder gets the cover the folder
// rule chooses while a track with its own picture keeps it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <string>
#include <vector>

#include "app/scan/folder.hpp"
#include "core/hash/blake3.hpp"
#include "core/repository/profile_fixture.hpp"
#include "core/scanner/extract/artwork.hpp"
#include "scan_program.hpp"
#include "support/fixture_cache.hpp"
#include "support/program.hpp"
#include "support/sql_quoted.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::scan::folder {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A tiny MP3 without tags, the same audio with a front cover in its tag, and
// two images named like covers.
constexpr const char* kFlatFolderFiles = R"PY(
import subprocess
from mutagen.id3 import ID3, APIC, TIT2
def ff(out, freq):
    subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i',
                    'sine=frequency=%d:duration=0.2:sample_rate=8000' % freq, '-ac', '1', '-c:a', 'libmp3lame',
                    '-b:a', '8k', '-id3v2_version', '0', '-map_metadata', '-1', out], check=True)
PNG = bytes.fromhex('89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c4890000000a49444154789c63000100000500010d0a2db40000000049454e44ae426082')
ff('plain.mp3', 440)
ff('pictured.mp3', 550)
t = ID3()
t.add(TIT2(encoding=3, text='Pictured'))
t.add(APIC(encoding=3, mime='image/png', type=3, desc='front', data=PNG))
t.save('pictured.mp3', v2_version=4)
with open('cover.png', 'wb') as out: out.write(PNG + b'cover')
with open('folder.jpg', 'wb') as out: out.write(b'\xff\xd8\xff\xe0' + b'folder' * 8)
)PY";

fs::path flat_folder_files() {
    static const auto made = test::python_fixture("scan-flat-folder-files", kFlatFolderFiles);
    if (!made) ADD_FAILURE() << made.error();
    return made ? *made : fs::path{};
}

std::string hash_of_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return blake3::hex(blake3::hash(bytes));
}

// `count` names in `folder` of one copy of `file` (links to the copy, so a few
// thousand tracks take no room, and a change of one is a change of all):
// "0000.mp3", "0001.mp3", …
void link_tracks(const fs::path& file, const fs::path& folder, int count, const std::string& prefix = {}) {
    fs::create_directories(folder);
    fs::path first;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%s%04d.mp3", prefix.c_str(), i);
        if (first.empty()) {
            first = folder / name;
            fs::copy_file(file, first);
        } else {
            fs::create_hard_link(first, folder / name);
        }
    }
}

class FlatFolderCovers : public ::testing::Test {
protected:
    test::ProfileDb db;
    test::TempDir music;
    test::TempDir artwork;
    std::int64_t folder = db.folder(db.library("Music"), music.path().string());

    // The scan's summary and how many folders it listed for covers.
    std::pair<ScanSummary, std::uint64_t> scan() {
        const std::uint64_t before = scanner::artwork::folder_listings_made();
        auto summary = scan_one_folder(db.pool(), artwork.path(), folder, nullptr, false);
        EXPECT_TRUE(summary) << (summary ? "" : summary.error().to_string());
        return {summary.value_or(ScanSummary{}), scanner::artwork::folder_listings_made() - before};
    }
};

// Before, each of the 2,000 tracks listed the folder itself: 2,000 listings of
// 2,000 names, four million names for one folder.
TEST_F(FlatFolderCovers, AFolderOfThousandsOfTracksIsListedOnceAScanAndAnAddedCoverIsFound) {
    const fs::path files = flat_folder_files();
    ASSERT_FALSE(files.empty());
    constexpr int kTracks = 2000;
    link_tracks(files / "plain.mp3", music.path(), kTracks);

    // Once for the tracks' covers, and at most once more by the album pass.
    const auto [first, first_listings] = scan();
    EXPECT_EQ(first.added, static_cast<std::uint32_t>(kTracks));
    EXPECT_LE(first_listings, 2u);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM track WHERE artwork_id IS NOT NULL"), 0);

    // A cover added after that scan is found by the next one, for every track
    // it reads again (the files changed: their one inode's time moved on).
    fs::copy_file(files / "cover.png", music.path() / "Cover.png");
    const timespec later[2] = {{0, UTIME_OMIT}, {2'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (music.path() / "0000.mp3").c_str(), later, 0), 0);
    const auto [second, second_listings] = scan();
    EXPECT_EQ(second.updated, static_cast<std::uint32_t>(kTracks));
    EXPECT_LE(second_listings, 2u);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM track t JOIN artwork a ON a.id = t.artwork_id "
                         "WHERE a.hash = ? AND a.format = 'png' AND a.source = 'folder'",
                         hash_of_file(files / "cover.png")),
              kTracks);
}

TEST(FlatFolderCoversProcess, EveryTrackOfAFlatFolderTakesTheFolderCoverUnlessItHasItsOwn) {
    const fs::path files = flat_folder_files();
    ASSERT_FALSE(files.empty());
    test::TempDir dir;
    const fs::path music = dir.path() / "music";
    link_tracks(files / "plain.mp3", music, 300, "plain ");
    link_tracks(files / "pictured.mp3", music, 5, "pictured ");
    // "cover" before "folder" whatever their letters; "artwork" last.
    fs::copy_file(files / "cover.png", music / "COVER.Png");
    fs::copy_file(files / "folder.jpg", music / "Folder.JPG");
    fs::copy_file(files / "folder.jpg", music / "artwork.jpg");

    test::Program program(dir.path());
    ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
    const fs::path db = test::open_library_folder(dir.path(), music);
    ASSERT_FALSE(db.empty()) << program.report();
    const auto scanned = test::call(dir.path(), "scan_folder", R"({"folderId":1,"deep":false})");
    ASSERT_EQ(scanned.status, 0) << scanned.out << scanned.err;

    // The tracks by the start of their names, matched against the folder's own path.
    const auto by_picture = [&music](const char* name) {
        return "SELECT COUNT(*) FROM track t JOIN artwork a ON a.id = t.artwork_id WHERE instr(t.file_path, " +
               test::sql_quoted((music / name).string()) + ") = 1";
    };
    EXPECT_EQ(test::sqlite_answer(db, by_picture("plain ") + " AND a.source = 'folder' AND a.format = 'png' "
                                                             "AND a.hash = '" + hash_of_file(files / "cover.png") +
                                          "'"),
              "300");
    EXPECT_EQ(test::sqlite_answer(db, by_picture("pictured ") + " AND a.source = 'embedded'"), "5");
    EXPECT_EQ(test::sqlite_answer(db, "SELECT COUNT(*) FROM track"), "305");
    EXPECT_EQ(program.stop(SIGTERM), 0) << program.report();
}

}  // namespace
}  // namespace larkspin::scan::folder
