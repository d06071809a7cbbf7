// The program as a user runs it: start it with private XDG folders, call commands
// through its own command-line client, restart it, and stop it with a signal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"

extern char** environ;

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path larkspin_binary() {
    return fs::path(LARKSPIN_BUILD_DIR) / "src" / "larkspin";
}

struct Env {
    std::vector<std::string> vars;
    std::vector<char*> pointers() {
        std::vector<char*> out;
        for (auto& v : vars) out.push_back(v.data());
        out.push_back(nullptr);
        return out;
    }
};

Env test_env(const fs::path& root) {
    Env env;
    for (char** e = environ; *e; ++e) {
        std::string v(*e);
        if (v.rfind("XDG_", 0) == 0) continue;
        env.vars.push_back(v);
    }
    env.vars.push_back("XDG_DATA_HOME=" + (root / "data").string());
    env.vars.push_back("XDG_STATE_HOME=" + (root / "state").string());
    env.vars.push_back("XDG_RUNTIME_DIR=" + (root / "run").string());
    env.vars.push_back("XDG_CONFIG_HOME=" + (root / "config").string());
    fs::create_directories(root / "run");
    fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
    return env;
}

// The running program, its standard output captured into a file.
class Program {
public:
    explicit Program(const fs::path& root) : root_(root), out_(root / "stdout.txt") {
        Env env = test_env(root);
        auto envp = env.pointers();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::string bin = larkspin_binary().string();
        std::array<char*, 2> argv{const_cast<char*>(bin.c_str()), nullptr};
        EXPECT_EQ(posix_spawn(&pid_, bin.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // Waits until the program printed its interface address.
    std::string wait_for_address() {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream in(out_);
            std::string line;
            while (std::getline(in, line)) {
                auto at = line.find("http://127.0.0.1:");
                if (at != std::string::npos) return line.substr(at);
            }
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                ADD_FAILURE() << "larkspin exited early with status " << status;
                return {};
            }
            std::this_thread::sleep_for(20ms);
        }
        ADD_FAILURE() << "larkspin printed no interface address";
        return {};
    }

    // Sends `signal_number` and returns the exit status.
    int stop(int signal_number) {
        kill(pid_, signal_number);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }

private:
    fs::path root_;
    fs::path out_;
    pid_t pid_ = -1;
};

struct CallResult {
    int status = -1;
    std::string out;
};

CallResult run_capture(const fs::path& root, std::vector<std::string> args) {
    Env env = test_env(root);
    auto envp = env.pointers();
    const fs::path out = root / "call.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    CallResult result;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) return result;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(out);
    result.out.assign(std::istreambuf_iterator<char>(in), {});
    while (!result.out.empty() && (result.out.back() == '\n' || result.out.back() == '\r')) result.out.pop_back();
    return result;
}

CallResult call(const fs::path& root, std::string command, std::string args = {}) {
    std::vector<std::string> argv{larkspin_binary().string(), "call", std::move(command)};
    if (!args.empty()) argv.push_back(std::move(args));
    return run_capture(root, std::move(argv));
}

TEST(Process, StartsAnswersCommandsAndStopsInOrder) {
    test::TempDir dir;
    {
        Program program(dir.path());
        const auto address = program.wait_for_address();
        ASSERT_FALSE(address.empty());

        // The address is printed before the setup step has run; the state's
        // commands answer once it has.
        CallResult info;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            info = call(dir.path(), "get_app_info");
        } while (info.status != 0 && std::chrono::steady_clock::now() < deadline);
        const auto data_root = dir.path() / "data" / "app.larkspin" / "larkspin";
        EXPECT_EQ(info.status, 0) << info.out;
        // A first start creates and activates the default profile.
        EXPECT_EQ(info.out, R"({"version":"2.4.0","data_dir":")" + data_root.string() + R"(","app_db_path":")" +
                                (data_root / "app.db").string() + R"(","active_profile_id":1})");
        EXPECT_TRUE(fs::is_directory(data_root / "profiles"));
        EXPECT_TRUE(fs::is_directory(data_root / "avatars"));

        auto version = call(dir.path(), "get_sqlite_version");
        EXPECT_EQ(version.status, 0);
        ASSERT_GE(version.out.size(), 2u);
        EXPECT_EQ(version.out.front(), '"');

        EXPECT_EQ(call(dir.path(), "list_tasks").out, "[]");
        EXPECT_EQ(call(dir.path(), "get_offline_mode").out, "false");
        EXPECT_EQ(call(dir.path(), "set_offline_mode", R"({"enabled":true})").out, "null");
        EXPECT_EQ(call(dir.path(), "get_offline_mode").out, "true");

        auto unknown = call(dir.path(), "not_a_command_x");
        EXPECT_EQ(unknown.status, 1);
        EXPECT_EQ(unknown.out, R"("Command not_a_command_x not found")");

        auto missing = call(dir.path(), "cancel_task", "{}");
        EXPECT_EQ(missing.status, 1);
        EXPECT_EQ(missing.out, R"("invalid args `id` for command `cancel_task`: command cancel_task missing required key id")");

        auto wrong = call(dir.path(), "set_offline_mode", R"({"enabled":"yes"})");
        EXPECT_EQ(wrong.status, 1);
        EXPECT_EQ(wrong.out,
                  R"("invalid args `enabled` for command `set_offline_mode`: invalid type: string \"yes\", expected a boolean")");

        // Without the token the bridge refuses the call.
        const auto port = address.substr(std::string("http://127.0.0.1:").size(),
                                         address.find('/', 17) - std::string("http://127.0.0.1:").size());
        auto refused = run_capture(dir.path(), {"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "-X", "POST",
                                                "-H", "Content-Type: application/json", "--data", "{}",
                                                "http://127.0.0.1:" + port + "/ipc/get_app_info"});
        EXPECT_EQ(refused.out, "401");

        EXPECT_EQ(program.stop(SIGTERM), 0);
    }

    // The daily log file was written under the state folder.
    const auto logs = dir.path() / "state" / "app.larkspin" / "logs";
    bool found_log = false;
    if (fs::is_directory(logs)) {
        for (const auto& entry : fs::directory_iterator(logs)) {
            found_log |= entry.path().filename().string().rfind("larkspin.", 0) == 0;
        }
    }
    EXPECT_TRUE(found_log);

    // The offline flag survives a restart; SIGINT stops the program in order too.
    Program again(dir.path());
    ASSERT_FALSE(again.wait_for_address().empty());
    EXPECT_EQ(call(dir.path(), "get_offline_mode").out, "true");
    EXPECT_EQ(again.stop(SIGINT), 0);

    // With the program gone, the client says so instead of hanging.
    EXPECT_EQ(call(dir.path(), "get_app_info").status, 2);
}

}  // namespace
}  // namespace larkspin
