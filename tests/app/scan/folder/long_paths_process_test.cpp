// A library folder holding a tree nested deeper than a path the system opens,
// through the real program: the folder past the limit is an error of the scan,
// named in the log with its reason, on every scan, and what lies beside it is
// scanned as usual.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

#include "scan_program.hpp"
#include "support/audio_fixture.hpp"
#include "support/deep_tree.hpp"
#include "support/json_value.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/log_value.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;

TEST(LongPathsProcess, AFolderPastThePathLimitIsAnErrorNamedInTheLog) {
    test::TempDir dir;
    const fs::path music = dir.path() / "music";
    fs::create_directories(music);
    ASSERT_TRUE(test::make_sine(music / "a.flac", 44100, 1, 0.2));
    ASSERT_TRUE(test::make_sine(dir.path() / "deep.flac", 44100, 1, 0.2));
    // 40 folders of 200-byte names, the FLAC at the bottom.
    const auto folders = test::make_deep_folders(music, 40, 200, dir.path() / "deep.flac");
    ASSERT_EQ(folders.size(), 40u);
    const auto too_long = std::find_if(folders.begin(), folders.end(), [](const fs::path& f) { return !test::opens_by_path(f); });
    ASSERT_NE(too_long, folders.end());

    test::Program program(dir.path());
    ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
    const fs::path db = test::open_library_folder(dir.path(), music);
    ASSERT_FALSE(db.empty()) << program.report();
    for (const char* scan : {"first", "again"}) {
        SCOPED_TRACE(scan);
        const auto scanned = test::call(dir.path(), "scan_folder", R"({"folderId":1,"deep":false})");
        ASSERT_EQ(scanned.status, 0) << scanned.out << scanned.err;
        const auto answer = test::parse_json(scanned.out);
        EXPECT_EQ(test::member_or<std::uint64_t>(answer, "scanned", 0), 1u) << scanned.out;
        EXPECT_EQ(test::member_or<std::uint64_t>(answer, "errors", 0), 1u) << scanned.out;
    }
    EXPECT_EQ(test::sqlite_answer(db, "SELECT count(*) FROM track WHERE is_available = 1;"), "1");

    const std::string line = test::line_with(test::program_logs(dir.path()), "path=" + test::log_value(too_long->string()));
    ASSERT_FALSE(line.empty()) << "the folder past the limit is not named in the log";
    EXPECT_NE(line.find(" warning "), std::string::npos) << line;
    EXPECT_NE(line.find("folder left out of the scan"), std::string::npos) << line;
    EXPECT_NE(line.find(R"(error="its path is too long for the system to open")"), std::string::npos) << line;
    EXPECT_EQ(program.stop(SIGTERM), 0) << program.report();
}

}  // namespace
}  // namespace larkspin
