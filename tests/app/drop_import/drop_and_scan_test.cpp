// A drop from start to end on real audio: the files are copied into the import
// folder, which a real scan then reads into a real profile database; the same
// drop again copies nothing and the scan finds the library unchanged.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/drop_import/run_import.hpp"
#include "app/scan/folder.hpp"
#include "app/scan/folder/folder_fixture.hpp"
#include "core/repository/profile_fixture.hpp"
#include "core/wire/codec.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::drop_import {
namespace {

namespace fs = std::filesystem;

// Sorted because directory iteration has no fixed order, and relative so the result compares with
// literal paths. Throws when root does not exist.
std::vector<fs::path> files_under(const fs::path& root) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) found.push_back(fs::relative(entry.path(), root));
    }
    std::sort(found.begin(), found.end());
    return found;
}

TEST(DropAndScan, DroppedAlbumIsCopiedAndScannedAndASecondDropCopiesNothing) {
    test::TempDir tmp;
    const fs::path album = tmp.path() / "dropped" / "Album";
    fs::create_directories(album);
    const fs::path source = scan::folder::folder_fixture() / "Album";
    fs::copy_file(source / "01.flac", album / "01.flac");
    fs::copy_file(source / "02.flac", album / "02.flac");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // import reads it.
    std::ofstream(album / "01.lrc") << "[00:00.00]la\n";
    std::ofstream(album / "cover.jpg") << "cover bytes";
    const fs::path import = tmp.path() / "Music" / "Larkspin";

    test::ProfileDb db;
    const auto folder_id = db.folder(db.library("Music"), import.string());
    const fs::path artwork = tmp.path() / "artwork";
    // Scans by the captured folder_id, not by the path it is handed, so the check makes sure the
    // path is the one registered under that id. A scan failure is passed on as the error.
    const ScanFolder scan = [&](const fs::path& folder) -> tl::expected<wire::RawJson, AppError> {
        EXPECT_EQ(folder, import);
        auto summary = scan::folder::scan_one_folder(db.pool(), artwork, folder_id, nullptr, false);
        if (!summary) return tl::unexpected(summary.error());
        return wire::RawJson{wire::to_json(*summary)};
    };
    const std::vector<fs::path> dropped{album};
    // The import folder is itself a library folder, but the dropped album lies outside it, so its
    // files are still copied.
    const std::vector<std::string> library_folders{import.string()};

    auto first = scan_imported(run_import(nullptr, dropped, import, library_folders), import, scan);
    ASSERT_TRUE(first) << first.error().to_string();
    EXPECT_EQ(first->copied, 4u);
    EXPECT_EQ(first->errors, 0u);
    ASSERT_TRUE(first->scan);
    // Four files were copied, but only the two FLAC files become tracks. The comma in the pattern
    // keeps 2 from matching 20.
    EXPECT_NE(first->scan->text.find(R"("added":2,)"), std::string::npos) << first->scan->text;
    // Only finished copies: no temporary part file is left behind.
    EXPECT_EQ(files_under(import), (std::vector<fs::path>{"Album/01.flac", "Album/01.lrc", "Album/02.flac",
                                                          "Album/cover.jpg"}));
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM track WHERE is_available = 1"), 2);

    // Nothing is copied this time, yet the scan still runs, because files already copied count as
    // present in the import folder.
    auto second = scan_imported(run_import(nullptr, dropped, import, library_folders), import, scan);
    ASSERT_TRUE(second) << second.error().to_string();
    EXPECT_EQ(second->copied, 0u);
    EXPECT_EQ(second->already_copied, 4u);
    ASSERT_TRUE(second->scan);
    EXPECT_NE(second->scan->text.find(R"("added":0,"updated":0,"skipped":2,)"), std::string::npos)
        << second->scan->text;
    // Still four: the repeated files were recognised instead of being stored again under numbered
    // names.
    EXPECT_EQ(files_under(import).size(), 4u);
}

}  // namespace
}  // namespace larkspin::drop_import
