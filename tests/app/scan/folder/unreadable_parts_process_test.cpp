// A part of a library folder that turns unreadable after its tracks were stored,
// through the real program: the rescan keeps those tracks, counts the part as
// one error of the answer, and names it in the log with the system's reason.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/audio_fixture.hpp"
#include "support/json_value.hpp"
#include "scan_program.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/log_value.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;

// An owner that no user namespace of the test maps.
constexpr uid_t kStranger = 65534;

TEST(UnreadablePartsProcess, AFolderThatTurnsUnreadableKeepsItsTracksAndIsNamedWithItsReason) {
    // Root reads any folder; run as root, the program runs in a user namespace
    // of its own, where a folder of an unmapped owner refuses it as it would a user.
    const bool as_root = ::geteuid() == 0;
    if (as_root && std::system("unshare -r true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no user namespaces here";
    test::TempDir dir;
    const fs::path music = dir.path() / "music";
    const fs::path locked = music / "Locked";
    fs::create_directories(music / "Open");
    fs::create_directories(locked);
    ASSERT_TRUE(test::make_sine(music / "Open" / "a.flac", 44100, 1, 0.2));
    ASSERT_TRUE(test::make_sine(locked / "b.flac", 44100, 1, 0.2));

    test::Launch launch = test::program_launch(dir.path());
    if (as_root) launch.argv = {"unshare", "-r", test::larkspin_binary().string()};
    test::Program program(launch);
    ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
    const fs::path db = test::open_library_folder(dir.path(), music);
    ASSERT_FALSE(db.empty()) << program.report();
    const std::string scan_args = R"({"folderId":1,"deep":false})";
    const auto first = test::call(dir.path(), "scan_folder", scan_args);
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    ASSERT_EQ(test::member_or<std::uint64_t>(test::parse_json(first.out), "added", 0), 2u) << first.out;

    if (as_root) {
        ASSERT_EQ(::chown(locked.c_str(), kStranger, kStranger), 0);
    }
    fs::permissions(locked, fs::perms::none);
    const auto again = test::call(dir.path(), "scan_folder", scan_args);
    fs::permissions(locked, fs::perms::owner_all);
    ASSERT_EQ(again.status, 0) << again.out << again.err;
    const auto answer = test::parse_json(again.out);
    EXPECT_EQ(test::member_or<std::uint64_t>(answer, "errors", 0), 1u) << again.out;
    EXPECT_EQ(test::member_or<std::uint64_t>(answer, "removed", 9), 0u) << again.out;
    EXPECT_EQ(test::sqlite_answer(db, "SELECT count(*) FROM track WHERE is_available = 1;"), "2");

    const std::string line = test::line_with(test::program_logs(dir.path()), "path=" + test::log_value(locked.string()));
    ASSERT_FALSE(line.empty()) << "the unreadable folder is not named in the log";
    EXPECT_NE(line.find(" warning "), std::string::npos) << line;
    EXPECT_NE(line.find("part of a library folder cannot be read"), std::string::npos) << line;
    EXPECT_NE(line.find(R"(error="Permission denied")"), std::string::npos) << line;
    EXPECT_EQ(program.stop(SIGTERM), 0) << program.report();
}

}  // namespace
}  // namespace larkspin
