// Lossy AAC and ALAC in .m4a files, through the real program: a scan stores no
// bit depth for the AAC file and 16 for the ALAC one (both read as codec "AAC"),
// so the "aac" and "alac" formats of the advanced search and of a custom smart
// playlist select them apart, and the quality summary counts only ALAC as
// lossless. A profile database in which an earlier scan gave
// the AAC file 16 is mended at the next start without a rescan.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "scan_program.hpp"
#include "support/mp4_codings.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string stored(const fs::path& db, const std::string& title) {
    return test::sqlite_answer(db, "SELECT codec || '|' || COALESCE(bit_depth, 'none') FROM track WHERE title = '" +
                                       title + "';");
}

std::string searched(const fs::path& root, const std::string& format) {
    const auto found = test::call(root, "search_tracks_advanced", R"({"filters":{"formats":[")" + format + R"("]}})");
    EXPECT_EQ(found.status, 0) << found.out << found.err;
    return found.out;
}

std::string smart_count(const fs::path& root, const std::string& format) {
    const auto counted = test::call(root, "count_custom_smart_playlist",
                                    R"({"rules":{"tree":{"type":"leaf","predicate":{"kind":"format","value":")" +
                                        format + R"("}}}})");
    EXPECT_EQ(counted.status, 0) << counted.out << counted.err;
    return counted.out;
}

// Both filters find exactly the one file of their kind.
void expect_formats_apart(const fs::path& root) {
    const std::string aac = searched(root, "aac");
    const std::string alac = searched(root, "alac");
    EXPECT_NE(aac.find(R"("title":"aac")"), std::string::npos) << aac;
    EXPECT_EQ(aac.find(R"("title":"alac16")"), std::string::npos) << aac;
    EXPECT_NE(alac.find(R"("title":"alac16")"), std::string::npos) << alac;
    EXPECT_EQ(alac.find(R"("title":"aac")"), std::string::npos) << alac;
    EXPECT_EQ(smart_count(root, "aac"), R"({"total":1,"kept":1})");
    EXPECT_EQ(smart_count(root, "alac"), R"({"total":1,"kept":1})");
    // The quality summary counts the ALAC file alone as lossless.
    const auto summary = test::call(root, "library_quality_summary", "{}");
    EXPECT_EQ(summary.status, 0) << summary.out << summary.err;
    EXPECT_NE(summary.out.find(R"("lossless":1,)"), std::string::npos) << summary.out;
}

TEST(Mp4BitDepthProcess, LossyAacHasNoBitDepthAndAStoredOneIsMendedAtTheNextStart) {
    const fs::path codings = test::mp4_codings();
    ASSERT_FALSE(codings.empty());
    test::TempDir dir;
    const fs::path music = dir.path() / "music";
    fs::create_directories(music);
    for (const char* file : {"aac.m4a", "alac16.m4a"}) fs::copy_file(codings / file, music / file);

    fs::path db;
    {
        test::Program program(dir.path());
        ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
        db = test::open_library_folder(dir.path(), music);
        ASSERT_FALSE(db.empty()) << program.report();
        const auto scanned = test::call(dir.path(), "scan_folder", R"({"folderId":1,"deep":false})");
        ASSERT_EQ(scanned.status, 0) << scanned.out << scanned.err;

        EXPECT_EQ(stored(db, "aac"), "AAC|none");
        EXPECT_EQ(stored(db, "alac16"), "AAC|16");
        expect_formats_apart(dir.path());
        ASSERT_EQ(program.stop(SIGTERM), 0) << program.report();
    }

    // The rows as a scan before the fix left them, with the mark the migration
    // writes for such a library.
    test::sqlite_answer(db, "UPDATE track SET bit_depth = 16; "
                            "INSERT INTO profile_setting (key, value, value_type, updated_at) "
                            "VALUES ('scan.mp4_bit_depth_mend', '0', 'int', 1);");
    ASSERT_EQ(stored(db, "aac"), "AAC|16");

    test::Program program(dir.path());
    ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
    EXPECT_TRUE(test::wait_until(
        [&] {
            return test::sqlite_answer(db, "SELECT COUNT(*) FROM profile_setting WHERE key = 'scan.mp4_bit_depth_mend';") ==
                   "0";
        },
        30s))
        << program.report();
    EXPECT_EQ(stored(db, "aac"), "AAC|none");
    EXPECT_EQ(stored(db, "alac16"), "AAC|16");
    ASSERT_TRUE(test::wait_until([&] { return test::call(dir.path(), "get_profile_setting", R"({"key":"player.volume"})").status == 0; }, 30s));
    expect_formats_apart(dir.path());
    EXPECT_EQ(program.stop(SIGTERM), 0) << program.report();
}

}  // namespace
}  // namespace larkspin
