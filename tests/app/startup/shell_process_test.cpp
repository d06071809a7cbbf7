// The shell as a user meets it: a second launch hands its files to the running
// program, a launch whose interface never reported ready makes the next one fall
// back to software rendering, and a stop by signal ends in order.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"

extern char** environ;

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string& binary() {
    static const std::string path = (fs::path(LARKSPIN_BUILD_DIR) / "src" / "larkspin").string();
    return path;
}

// The environment of every process of one test: private XDG folders, no desktop
// session, plus `extra`.
std::vector<std::string> environment(const fs::path& root, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string v(*e);
        if (v.rfind("XDG_", 0) == 0 || v.rfind("LARKSPIN_", 0) == 0 || v.rfind("DISPLAY=", 0) == 0 ||
            v.rfind("WAYLAND_DISPLAY=", 0) == 0 || v.rfind("GDK_BACKEND=", 0) == 0)
            continue;
        env.push_back(v);
    }
    env.push_back("XDG_DATA_HOME=" + (root / "data").string());
    env.push_back("XDG_STATE_HOME=" + (root / "state").string());
    env.push_back("XDG_RUNTIME_DIR=" + (root / "run").string());
    env.push_back("XDG_CONFIG_HOME=" + (root / "config").string());
    env.insert(env.end(), extra.begin(), extra.end());
    fs::create_directories(root / "run");
    fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
    return env;
}

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& out,
            const fs::path& cwd = {}) {
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits for the child; its exit status, or -1 when it did not end in time.
int wait_exit(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    int status = 0;
    while (Clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(5ms);
    }
    return -1;
}

class Program {
public:
    Program(const fs::path& root, std::vector<std::string> extra_env = {})
        : root_(root), env_(environment(root, extra_env)), out_(root / "stdout.txt") {
        pid_ = spawn({binary()}, env_, out_);
        EXPECT_GT(pid_, 0);
    }
    ~Program() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    bool wait_ready() {
        const auto deadline = Clock::now() + 30s;
        while (Clock::now() < deadline) {
            if (read_file(out_).find("http://127.0.0.1:") != std::string::npos) return true;
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    // Sends the signal; the exit status and how long the exit took.
    std::pair<int, std::chrono::milliseconds> stop(int signal_number) {
        const auto start = Clock::now();
        kill(pid_, signal_number);
        const int status = wait_exit(pid_, 20s);
        if (status >= 0) pid_ = -1;
        return {status, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start)};
    }

    const std::vector<std::string>& env() const { return env_; }

private:
    fs::path root_;
    std::vector<std::string> env_;
    fs::path out_;
    pid_t pid_ = -1;
};

struct Answer {
    int status = -1;
    std::string out;
};

Answer call(const Program& program, const fs::path& root, const std::string& command, const std::string& args = {}) {
    std::vector<std::string> argv{binary(), "call", command};
    if (!args.empty()) argv.push_back(args);
    const auto out = root / "call.txt";
    const pid_t pid = spawn(argv, program.env(), out);
    Answer answer;
    answer.status = wait_exit(pid, 20s);
    answer.out = read_file(out);
    while (!answer.out.empty() && answer.out.back() == '\n') answer.out.pop_back();
    return answer;
}

std::string all_logs(const fs::path& root) {
    std::string text;
    const auto logs = root / "state" / "app.larkspin" / "logs";
    if (!fs::is_directory(logs)) return text;
    for (const auto& entry : fs::directory_iterator(logs)) text += read_file(entry.path());
    return text;
}

// The log is written by a background thread: waits until `needle` shows up.
bool log_shows(const fs::path& root, const std::string& needle, std::chrono::milliseconds limit = 10s) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        if (all_logs(root).find(needle) != std::string::npos) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

fs::path renderer_file(const fs::path& root) { return root / "data" / "app.larkspin" / "larkspin" / "renderer.json"; }

TEST(ShellProcess, SecondLaunchHandsItsFilesToTheRunningInstanceAndEnds) {
    test::TempDir dir;
    Program first(dir.path());
    ASSERT_TRUE(first.wait_ready());

    const auto music = dir.path() / "music";
    fs::create_directories(music);
    const auto start = Clock::now();
    const pid_t second = spawn({binary(), "song one.flac", "a|b.mp3"}, first.env(), dir.path() / "second.txt", music);
    ASSERT_GT(second, 0);
    const int status = wait_exit(second, 15s);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    EXPECT_EQ(status, 0);
    // The second launch waits on the first only as long as the hand-over takes;
    // the generous bound keeps a loaded machine from failing the test.
    EXPECT_LT(took, 5s) << "second launch took " << took.count() << " ms";
    std::printf("second launch ended after %lld ms\n", static_cast<long long>(took.count()));

    // The second printed no interface address of its own: it never started one.
    EXPECT_EQ(read_file(dir.path() / "second.txt").find("http://127.0.0.1:"), std::string::npos);
    EXPECT_TRUE(log_shows(dir.path(), "second launch handed over"));
    const auto logs = all_logs(dir.path());
    EXPECT_NE(logs.find(music.string()), std::string::npos) << logs;
    EXPECT_NE(logs.find("song one.flac a|b.mp3"), std::string::npos);

    // The first instance goes on serving, and its renderer marker is its own again.
    EXPECT_EQ(call(first, dir.path(), "renderer_status").out, R"({"mode":"gpu","reason":"default","canRetryGpu":false})");
    EXPECT_NE(read_file(renderer_file(dir.path())).find(R"("armed":false)"), std::string::npos);
    EXPECT_EQ(first.stop(SIGTERM).first, 0);

    // With the first gone, a new launch is the first instance again.
    Program again(dir.path());
    EXPECT_TRUE(again.wait_ready());
}

TEST(ShellProcess, LaunchThatNeverReportedReadyMakesTheNextOneRenderInSoftware) {
    test::TempDir dir;
    const auto marker = renderer_file(dir.path());
    {
        Program program(dir.path());
        ASSERT_TRUE(program.wait_ready());
        EXPECT_EQ(call(program, dir.path(), "renderer_status").out, R"({"mode":"gpu","reason":"default","canRetryGpu":false})");
        EXPECT_NE(read_file(marker).find(R"("armed":false,"armed_by":)"), std::string::npos);
        EXPECT_EQ(call(program, dir.path(), "display_backend_status").out,
                  R"({"available":false,"xwayland":false,"active":false,"set_by_user":false})");
        auto refused = call(program, dir.path(), "display_backend_set_xwayland", R"({"enabled":true})");
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.out, R"("XWayland is only a choice on a Linux Wayland session that runs it")");

        const auto [status, took] = program.stop(SIGTERM);
        EXPECT_EQ(status, 0);
        // The exit deadline is 2 s for the audio side; the whole exit stays near it.
        EXPECT_LT(took, 5s) << took.count() << " ms";
        EXPECT_TRUE(log_shows(dir.path(), "exit: resume point handled"));
    }
    // Never reported ready: the marker is still armed.
    EXPECT_NE(read_file(marker).find(R"("armed":false)"), std::string::npos);

    {
        Program program(dir.path());
        ASSERT_TRUE(program.wait_ready());
        EXPECT_EQ(call(program, dir.path(), "renderer_status").out,
                  R"({"mode":"software","reason":"previous-launch-never-painted","canRetryGpu":true})");
        EXPECT_EQ(call(program, dir.path(), "app_ready", R"({"bundleMs":12})").out, "null");
        EXPECT_EQ(read_file(marker), R"({"remembered":true})");
        EXPECT_TRUE(log_shows(dir.path(), "splash handoff: frontend reported ready"));
        EXPECT_EQ(program.stop(SIGINT).first, 0);
    }
    {
        Program program(dir.path());
        ASSERT_TRUE(program.wait_ready());
        EXPECT_EQ(call(program, dir.path(), "renderer_status").out,
                  R"({"mode":"software","reason":"remembered","canRetryGpu":true})");
        EXPECT_EQ(call(program, dir.path(), "app_ready").out, "null");
        EXPECT_EQ(call(program, dir.path(), "renderer_retry_gpu").out, "null");
        EXPECT_FALSE(fs::exists(marker));
        EXPECT_EQ(program.stop(SIGTERM).first, 0);
    }
    Program program(dir.path());
    ASSERT_TRUE(program.wait_ready());
    EXPECT_EQ(call(program, dir.path(), "renderer_status").out, R"({"mode":"gpu","reason":"default","canRetryGpu":false})");
}

TEST(ShellProcess, ReadyEventFromThePageRevealsTheMainWindowAndDisarms) {
    test::TempDir dir;
    Program program(dir.path());
    ASSERT_TRUE(program.wait_ready());
    ASSERT_TRUE(fs::exists(renderer_file(dir.path())));
    // Calls are served after the setup step, which installs the listener.
    EXPECT_EQ(call(program, dir.path(), "renderer_status").status, 0);
    EXPECT_EQ(call(program, dir.path(), "plugin:event|emit", R"({"event":"app://ready","payload":null})").status, 0);
    EXPECT_TRUE(log_shows(dir.path(), "splash handoff: frontend reported ready source=event"));
    EXPECT_TRUE(log_shows(dir.path(), "window shown label=main"));
    // A gpu launch that painted leaves nothing behind.
    EXPECT_FALSE(fs::exists(renderer_file(dir.path())));
    EXPECT_EQ(program.stop(SIGTERM).first, 0);
}

TEST(ShellProcess, ForcedRendererHasNothingToUndo) {
    test::TempDir dir;
    Program program(dir.path(), {"LARKSPIN_RENDERER=  Software "});
    ASSERT_TRUE(program.wait_ready());
    EXPECT_EQ(call(program, dir.path(), "renderer_status").out, R"({"mode":"software","reason":"forced","canRetryGpu":false})");
    auto retry = call(program, dir.path(), "renderer_retry_gpu");
    EXPECT_EQ(retry.status, 1);
    EXPECT_EQ(retry.out, R"("nothing to undo: this launch's renderer was not chosen from the stored state")");
    auto bad_timing = call(program, dir.path(), "app_ready", R"({"bundleMs":-1})");
    EXPECT_EQ(bad_timing.status, 1);
    EXPECT_EQ(call(program, dir.path(), "record_skin", R"({"skinId":"studio"})").out, "null");
    EXPECT_EQ(call(program, dir.path(), "record_skin", R"({"skinId":"Studio"})").out, R"("unknown skin")");
    EXPECT_EQ(call(program, dir.path(), "take_unreachable_folders").out, "[]");
    EXPECT_EQ(call(program, dir.path(), "sync_webview_memory").out, "null");
    EXPECT_EQ(program.stop(SIGTERM).first, 0);
}

}  // namespace
}  // namespace larkspin
