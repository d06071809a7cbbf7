// The profile commands through the running program's bridge, as the interface
// calls them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/png_fixture.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kBinary = fs::path(LARKSPIN_BUILD_DIR) / "src" / "larkspin";

std::vector<std::string> test_env(const fs::path& root) {
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) {
        if (std::string(*e).rfind("XDG_", 0) != 0) vars.emplace_back(*e);
    }
    for (const char* name : {"DATA", "STATE", "RUNTIME", "CONFIG"}) {
        vars.push_back("XDG_" + std::string(name) + (std::string(name) == "RUNTIME" ? "_DIR=" : "_HOME=") +
                       (root / name).string());
    }
    fs::create_directories(root / "RUNTIME");
    fs::permissions(root / "RUNTIME", fs::perms::owner_all, fs::perm_options::replace);
    return vars;
}

// Runs the program with `args`, its output into `out`; answers the pid.
pid_t spawn(const fs::path& root, std::vector<std::string> args, const fs::path& out) {
    auto vars = test_env(root);
    std::vector<char*> envp, argv;
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

struct Answer {
    int status = -1;
    std::string out;
};

Answer call(const fs::path& root, const std::string& command, const std::string& args) {
    const auto out = root / "call.txt";
    const pid_t pid = spawn(root, {kBinary.string(), "call", command, args}, out);
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream in(out);
    Answer a{WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(std::istreambuf_iterator<char>(in), {})};
    while (!a.out.empty() && a.out.back() == '\n') a.out.pop_back();
    return a;
}

TEST(ProfileProcess, ProfilesThroughTheBridge) {
    test::TempDir dir;
    const auto log = dir.path() / "stdout.txt";
    const pid_t program = spawn(dir.path(), {kBinary.string()}, log);
    bool listening = false;
    for (auto deadline = std::chrono::steady_clock::now() + 30s; !listening && std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(20ms)) {
        std::ifstream in(log);
        listening = std::string(std::istreambuf_iterator<char>(in), {}).find("http://127.0.0.1:") != std::string::npos;
    }
    ASSERT_TRUE(listening);

    // The first run made a default profile and made it active.
    const auto listed = call(dir.path(), "list_profiles", "{}");
    ASSERT_EQ(listed.status, 0) << listed.out;
    EXPECT_NE(listed.out.find(R"("name":"Default")"), std::string::npos) << listed.out;

    const auto created = call(dir.path(), "create_profile", R"({"input":{"name":" Second "}})");
    ASSERT_EQ(created.status, 0) << created.out;
    EXPECT_NE(created.out.find(R"("id":2,"user_id":0,"name":"Second","color_id":"emerald")"), std::string::npos);
    EXPECT_EQ(call(dir.path(), "rename_profile", R"({"profileId":2,"name":"Two"})").status, 0);

    EXPECT_EQ(call(dir.path(), "set_profile_setting", R"({"key":"ui.x","value":"1","valueType":"int"})").out, "null");
    EXPECT_EQ(call(dir.path(), "get_profile_setting", R"({"key":"ui.x","expectedProfileId":1})").out, R"("1")");

    const auto picture = dir.path() / "p.png";
    std::ofstream(picture, std::ios::binary) << test::solid_png(10, 20, {1, 2, 3, 255});
    const auto set = call(dir.path(), "set_profile_avatar", R"({"profileId":2,"filePath":")" + picture.string() + "\"}");
    EXPECT_EQ(set.status, 0) << set.out;
    EXPECT_NE(set.out.find("avatar.png\"}"), std::string::npos) << set.out;

    const auto refused = call(dir.path(), "delete_profile", R"({"profileId":1})");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, R"("cannot delete the active profile; switch to another profile first")");
    EXPECT_EQ(call(dir.path(), "delete_profile", R"({"profileId":2})").out, "null");
    EXPECT_EQ(call(dir.path(), "list_profiles", "{}").out.find("Two"), std::string::npos);

    kill(program, SIGTERM);
    int status = 0;
    waitpid(program, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace larkspin
