// A start on a full disk: the program ends with the error and tells the user
// what to do about it. The data folder is a small tmpfs in a mount namespace of
// the program's own, so no root is needed and nothing outside the test changes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;

TEST(DiskFullProcess, AStartOnAFullDiskSaysToFreeSpaceOnTheDataFolder) {
    if (std::system("unshare -rm true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no mount namespaces here";
    test::TempDir home;
    test::Launch launch = test::program_launch(home.path());
    const fs::path data = home.path() / "data";
    fs::create_directories(data);
    launch.argv = {"unshare", "-rm", "sh", "-c", "mount -t tmpfs -o size=64k tmpfs \"$1\" && exec \"$2\"", "sh",
                   data.string(), test::larkspin_binary().string()};
    const auto ran = test::run(launch);
    EXPECT_EQ(ran.status, 1) << ran.out << ran.err;
    const std::string data_folder = (data / "app.larkspin" / "larkspin").string();
    const std::string hint = "database or disk is full \u2014 free space on " + data_folder + " and start again";
    EXPECT_NE(ran.err.find("Failed to setup app: "), std::string::npos) << ran.err;
    EXPECT_NE(ran.err.find(hint), std::string::npos) << ran.err;
    EXPECT_NE(test::program_logs(home.path()).find(hint), std::string::npos);
}

}  // namespace
}  // namespace larkspin
