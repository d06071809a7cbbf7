// Exporting a profile onto a full disk through the running program: the answer
// says that no space is left, whichever write of the export met the full disk;
// a failed file operation answers the system's text alone, and the log line of
// the failure keeps which operation on which file it was.
// The data folder and the target's folder are small tmpfs mounts in a mount
// namespace of the program's own (no root needed); the test fills them through
// the program's view of its file systems, /proc/<pid>/root.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kChunk = 64 * 1024;

// Writes 64 KiB files into `folder` until its file system refuses more, then
// deletes `freed` whole ones: a later write of more than that much fills the
// disk part-way through. Answers the files left, for the clean-up.
std::vector<fs::path> fill_leaving(const fs::path& folder, int freed) {
    const std::string chunk(kChunk, 'x');
    std::vector<fs::path> whole;
    std::vector<fs::path> files;
    for (int n = 0;; ++n) {
        const fs::path file = folder / ("filler-" + std::to_string(n));
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) break;
        files.push_back(file);
        const ssize_t written = ::write(fd, chunk.data(), chunk.size());
        ::close(fd);
        if (written != static_cast<ssize_t>(chunk.size())) break;
        whole.push_back(file);
    }
    for (int i = 0; i < freed && !whole.empty(); ++i) {
        fs::remove(whole.back());
        std::erase(files, whole.back());
        whole.pop_back();
    }
    return files;
}

// Files in `folder` whose names start with `prefix`.
std::vector<std::string> names_starting(const fs::path& folder, const std::string& prefix) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const auto name = entry.path().filename().string();
        if (name.starts_with(prefix)) names.push_back(name);
    }
    return names;
}

TEST(ExportFullDiskProcess, AnExportOntoAFullDiskSaysNoSpaceIsLeft) {
    if (std::system("unshare -rm true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no mount namespaces here";
    test::TempDir home;
    const fs::path data = home.path() / "data";
    const fs::path full_target_dir = home.path() / "target";
    const fs::path roomy_target_dir = home.path() / "roomy";
    for (const auto& dir : {data, full_target_dir, roomy_target_dir}) fs::create_directories(dir);

    test::Launch launch = test::program_launch(home.path());
    launch.argv = {"unshare", "-rm", "sh", "-c",
                   "mount -t tmpfs -o size=16m tmpfs \"$1\" && mount -t tmpfs -o size=4m tmpfs \"$2\" && exec \"$3\"",
                   "sh", data.string(), full_target_dir.string(), test::larkspin_binary().string()};
    test::Program program(launch);
    ASSERT_TRUE(test::wait_for_active_profile(program, home.path(), 1)) << program.report();
    // The program's own view of the two mounts.
    const fs::path seen = "/proc/" + std::to_string(program.pid()) + "/root";
    const auto inside = [&](const fs::path& path) { return seen / path.relative_path(); };
    const fs::path profile_dir = inside(data / "app.larkspin" / "larkspin" / "profiles" / "1");
    ASSERT_TRUE(fs::is_regular_file(profile_dir / "data.db")) << profile_dir;
    // The copy must outgrow the room left to it, so that it fails part-way.
    ASSERT_GT(fs::file_size(profile_dir / "data.db"), 2 * kChunk);

    struct Case {
        const char* write;       // the export's write that meets the full disk
        fs::path full_folder;    // the mount filled up
        int freed;               // 64 KiB chunks left free on it
        fs::path target;
        std::string answer;      // the whole answer; empty when the zip library words it
        std::string logged;      // what the log line of the failure names
    };
    const fs::path database = data / "app.larkspin" / "larkspin" / "profiles" / "1" / "data.db";
    const Case cases[] = {
        {"the archive", full_target_dir, 0, full_target_dir / "p.larkspin", "", "No space left on device"},
        {"the database copy", data, 1, roomy_target_dir / "p.larkspin",
         R"x("io error: No space left on device (os error 28)")x", "copying " + database.string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.write);
        const auto fillers = fill_leaving(inside(c.full_folder), c.freed);
        const auto answer = test::call(home.path(), "export_profile",
                                       R"({"profileId":null,"targetPath":")" + c.target.string() + "\"}");
        for (const auto& file : fillers) fs::remove(file);
        EXPECT_EQ(answer.status, 1) << answer.out;
        EXPECT_NE(answer.out.find("No space left on device"), std::string::npos) << answer.out;
        if (!c.answer.empty()) {
            EXPECT_EQ(answer.out.substr(0, answer.out.find_last_not_of('\n') + 1), c.answer);
        }
        // What was being written, and where, goes to the log line that reports the failure.
        ASSERT_TRUE(test::wait_until([&] {
            const auto line = test::line_with(test::program_logs(home.path()), c.logged);
            return line.find("profile export failed") != std::string::npos &&
                   line.find("No space left on device") != std::string::npos;
        })) << test::program_logs(home.path());
        // Nothing of the failed export stays behind to keep the disk full.
        EXPECT_FALSE(fs::exists(inside(c.target)));
        EXPECT_EQ(names_starting(inside(c.target.parent_path()), "p."), std::vector<std::string>{});
        EXPECT_EQ(names_starting(profile_dir, "export-"), std::vector<std::string>{});
    }

    // With room again the same export goes through.
    const auto exported = test::call(home.path(), "export_profile",
                                     R"({"profileId":null,"targetPath":")" + (full_target_dir / "p.larkspin").string() +
                                         "\"}");
    EXPECT_EQ(exported.status, 0) << exported.out;
    EXPECT_TRUE(fs::is_regular_file(inside(full_target_dir / "p.larkspin")));
    EXPECT_EQ(program.stop(SIGTERM), 0);
}

}  // namespace
}  // namespace larkspin
