// The application reset of the real program in a sandboxed home: the safety
// archive lands in the home's "Larkspin Backups", the data folder is deleted,
// and the program starts again by itself as on a first run.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::call;
using test::Program;

fs::path reset_data_root(const fs::path& root) { return root / "data" / "app.larkspin" / "larkspin"; }

// Waits until the running program answers with `active` as its active profile.
bool reset_answers_active(Program& program, const fs::path& root, const std::string& active) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (program.exit_status()) return false;
        const auto info = call(root, "get_app_info", "{}", program.env());
        if (info.out.find("\"active_profile_id\":" + active + "}") != std::string::npos) return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

std::size_t reset_count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(ResetProcess, TheProgramWipesItsDataAndComesBackAsOnAFirstRun) {
    test::TempDir root;
    const fs::path home = root.path() / "home";
    fs::create_directories(home);
    auto launch = test::program_launch(root.path(), test::program_env(root.path(), {"HOME=" + home.string()}, {"HOME="}));
    Program program(launch);
    ASSERT_TRUE(reset_answers_active(program, root.path(), "1"));
    ASSERT_EQ(call(root.path(), "rename_profile", R"({"profileId":1,"name":"Before Reset"})", program.env()).status, 0);
    std::ofstream(reset_data_root(root.path()) / "left-by-the-old-run.txt") << "x";

    // The call gets no answer: the program replaces itself while it runs.
    (void)call(root.path(), "reset_app", "{}", program.env());

    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (reset_count_of(test::read_text(launch.out), "Larkspin is running") < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    ASSERT_EQ(reset_count_of(test::read_text(launch.out), "Larkspin is running"), 2u) << test::read_text(launch.err);
    ASSERT_TRUE(reset_answers_active(program, root.path(), "1"));
    EXPECT_FALSE(fs::exists(reset_data_root(root.path()) / "left-by-the-old-run.txt"));
    EXPECT_EQ(test::sqlite_answer(reset_data_root(root.path()) / "app.db", "SELECT name FROM profile"), "Default");

    std::size_t archives = 0;
    for (const auto& e : fs::directory_iterator(home / "Larkspin Backups")) {
        const auto name = e.path().filename().string();
        EXPECT_TRUE(name.starts_with("pre-reset-Before Reset-1-") && name.ends_with(".larkspin")) << name;
        ++archives;
    }
    EXPECT_EQ(archives, 1u);
    EXPECT_EQ(program.stop(SIGTERM), 0);
}

}  // namespace
}  // namespace larkspin
