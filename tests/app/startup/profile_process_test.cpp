// The active profile as the running program sees it: the first start creates and
// activates "Default", a last-profile record naming a deleted profile falls back
// to the most recently used one, and a switch is remembered across a restart.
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

#include "app/db/app_db_open.hpp"
#include "core/db/pool.hpp"
#include "core/repository/profiles.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kBinary = fs::path(LARKSPIN_BUILD_DIR) / "src" / "larkspin";

fs::path data_root(const fs::path& home) { return home / "data" / "app.larkspin" / "larkspin"; }

// The environment with every XDG folder inside `home`.
std::vector<std::string> env_in(const fs::path& home) {
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) {
        if (std::string_view(*e).rfind("XDG_", 0) != 0) vars.emplace_back(*e);
    }
    for (const char* name : {"DATA", "STATE", "RUNTIME", "CONFIG"}) {
        const std::string folder = std::string(name) == "RUNTIME" ? "run" : [&] {
            std::string lower(name);
            for (auto& ch : lower) ch = static_cast<char>(std::tolower(ch));
            return lower;
        }();
        vars.push_back("XDG_" + std::string(name) + (std::string(name) == "RUNTIME" ? "_DIR=" : "_HOME=") +
                       (home / folder).string());
    }
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
    return vars;
}

// Starts the program (or, with `call` arguments, its client) with stdout in `out`.
pid_t spawn(const fs::path& home, std::vector<std::string> args, const fs::path& out) {
    auto vars = env_in(home);
    std::vector<char*> envp;
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    args.insert(args.begin(), kBinary.string());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, kBinary.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

std::string read_all(const fs::path& file) {
    std::ifstream in(file);
    std::string text{std::istreambuf_iterator<char>(in), {}};
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

struct Called {
    int status = -1;
    std::string out;
};

Called call(const fs::path& home, const std::string& command, const std::string& args = "{}") {
    const auto out = home / "call.txt";
    const pid_t pid = spawn(home, {"call", command, args}, out);
    int status = 0;
    waitpid(pid, &status, 0);
    return Called{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_all(out)};
}

class Program {
public:
    explicit Program(const fs::path& home) : home_(home), pid_(spawn(home, {}, home / "stdout.txt")) {}
    ~Program() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // Waits until the program answers with `active` as its active profile ("null"
    // for none); the setup step may still be running when the address is printed.
    std::string wait_for_active(const std::string& active) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        std::string last;
        while (std::chrono::steady_clock::now() < deadline) {
            if (read_all(home_ / "stdout.txt").find("http://127.0.0.1:") != std::string::npos) {
                last = call(home_, "get_app_info").out;
                if (last.find("\"active_profile_id\":" + active + "}") != std::string::npos) return active;
            }
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return "exited";
            }
            std::this_thread::sleep_for(50ms);
        }
        return last;
    }

    int stop() {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    fs::path home_;
    pid_t pid_;
};

std::string profile_rows(const fs::path& app_db) {
    auto pool = app_db::open(app_db);
    EXPECT_TRUE(pool);
    std::string rows;
    const auto listed = ProfileRepository(**pool).list();
    EXPECT_TRUE(listed);
    for (const auto& p : listed.value_or(std::vector<Profile>{})) {
        rows += std::to_string(p.id) + "|" + p.name + "|" + p.color_id + "|" + p.data_dir + ";";
    }
    (*pool)->close();
    return rows;
}

TEST(ProfileProcess, TheFirstStartCreatesDefaultAndSwitchesAreRemembered) {
    test::TempDir home;
    {
        Program program(home.path());
        ASSERT_EQ(program.wait_for_active("1"), "1");
        EXPECT_TRUE(fs::is_regular_file(data_root(home.path()) / "profiles" / "1" / "data.db"));

        const auto missing = call(home.path(), "switch_profile", R"({"profileId":99})");
        EXPECT_EQ(missing.status, 1);
        EXPECT_EQ(missing.out, R"("profile not found: id=99")");

        EXPECT_EQ(call(home.path(), "deactivate_profile").out, "null");
        EXPECT_EQ(program.wait_for_active("null"), "null");
        const auto switched = call(home.path(), "switch_profile", R"({"profileId":1})");
        EXPECT_EQ(switched.status, 0);
        EXPECT_EQ(switched.out.rfind(R"({"id":1,"user_id":0,"name":"Default","color_id":"emerald",)", 0), 0u)
            << switched.out;
        EXPECT_EQ(program.wait_for_active("1"), "1");
        EXPECT_EQ(program.stop(), 0);
    }
    EXPECT_EQ(profile_rows(data_root(home.path()) / "app.db"), "1|Default|emerald|profiles/1;");
}

TEST(ProfileProcess, ALastProfileRecordNamingADeletedProfileFallsBackToTheMostRecent) {
    test::TempDir home;
    const auto app_db_path = data_root(home.path()) / "app.db";
    {
        fs::create_directories(app_db_path.parent_path());
        auto pool = std::move(*app_db::open(app_db_path));
        ProfileRepository repo(*pool);
        ASSERT_TRUE(repo.create(NewProfile{"older", "blue", std::nullopt, 100}));
        ASSERT_TRUE(repo.create(NewProfile{"recent", "rose", std::nullopt, 300}));
        ASSERT_TRUE(pool->with_connection([](db::SqliteConnection& c) {
            return c.exec("INSERT INTO app_setting (key, value, value_type, updated_at) "
                          "VALUES ('app.last_profile_id', '7', 'int', 1)");
        }));
        pool->close();
    }
    {
        Program program(home.path());
        ASSERT_EQ(program.wait_for_active("2"), "2");
        EXPECT_EQ(call(home.path(), "switch_profile", R"({"profileId":1})").status, 0);
        EXPECT_EQ(program.stop(), 0);
    }
    // No default profile was added; the switch made "older" the most recent and
    // decides the next start.
    EXPECT_EQ(profile_rows(app_db_path), "1|older|blue|;2|recent|rose|;");
    Program again(home.path());
    EXPECT_EQ(again.wait_for_active("1"), "1");
    EXPECT_EQ(again.stop(), 0);
}

}  // namespace
}  // namespace larkspin
