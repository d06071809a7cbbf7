// The program as a user runs it: start it with private XDG folders, call commands
// through its own command-line client, restart it, and stop it with a signal.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/bridge/bridge.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using test::call;
using test::Program;
using test::RunResult;

TEST(Process, StartsAnswersCommandsAndStopsInOrder) {
    test::TempDir dir;
    {
        Program program(dir.path());
        const auto address = program.wait_for_address();
        ASSERT_FALSE(address.empty()) << "no interface address; exit status "
                                      << program.exit_status().value_or(-1);

        // The address is printed once the setup step has run: the state's
        // commands answer at once.
        const RunResult info = call(dir.path(), "get_app_info");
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
        test::Launch curl;
        curl.argv = {"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "-X", "POST", "-H",
                     "Content-Type: application/json", "--data", "{}", "http://127.0.0.1:" + port + "/ipc/get_app_info"};
        curl.env = test::program_env(dir.path());
        curl.out = dir.path() / "curl.out.txt";
        curl.err = dir.path() / "curl.err.txt";
        auto refused = test::run(curl);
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
    EXPECT_EQ(call(dir.path(), "get_app_info").status, bridge::kCallNotRunning);
}

// The bridge carries every call of the interface; a program that cannot start it
// cannot be built and ends as a fault does, saying so.
TEST(Process, AnApplicationThatCannotBeBuiltEndsWithTheFaultStatus) {
    test::TempDir dir;
    auto launch = test::clean_session_launch(dir.path());
    // The bridge publishes its address in the runtime folder: a file where its
    // folder should be makes that impossible.
    fs::create_directories(dir.path() / "run");
    std::ofstream(dir.path() / "run" / "larkspin") << "in the way";
    const auto result = test::run(launch);
    EXPECT_EQ(result.status, 101) << result.err;
    EXPECT_NE(result.err.find("larkspin: building the desktop application failed: the interface bridge could not start: "),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.out.find("Larkspin is running."), std::string::npos) << result.out;
}

// The address line tells a script that a player answers there: a start whose
// setup step fails (its data folder cannot be made) says why and prints none.
TEST(Process, AStartWhoseSetupFailsPrintsNoAddress) {
    test::TempDir dir;
    fs::create_directories(dir.path() / "data");
    std::ofstream(dir.path() / "data" / "app.larkspin") << "in the way";
    const auto result = test::run(test::clean_session_launch(dir.path()));
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("Failed to setup app: io error: Not a directory (os error 20)"), std::string::npos)
        << result.err;
    EXPECT_EQ(result.out.find("Larkspin is running."), std::string::npos) << result.out;
}

}  // namespace
}  // namespace larkspin
