// The autostart entry as the desktop uses it: the running program writes it
// through its command, the desktop's own checker accepts it, its Exec line (read
// as the desktop reads it) names the `larkspin` command a user runs, its icon is
// in the user's icon theme, and what the desktop would start at log-in is the
// player, which answers calls. Turning it off removes both files.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/desktop_entry.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::test {
namespace {

namespace fs = std::filesystem;

TEST(AutostartProcess, TheEntryStartsThePlayerThroughTheCommandAUserRuns) {
    TempDir root;
    const Launch launch = clean_session_launch(root.path());
    const fs::path entry = root.path() / "config" / "autostart" / "app.larkspin.desktop";
    const fs::path icon = root.path() / "data" / "icons" / "hicolor" / "64x64" / "apps" / "app.larkspin.png";
    std::vector<std::string> login_start;
    {
        Program program(launch);
        ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
        const auto enabled = call(root.path(), "set_auto_start", R"({"enabled":true})");
        ASSERT_EQ(enabled.status, 0) << enabled.out << enabled.err;
        EXPECT_EQ(call(root.path(), "get_auto_start").out, "true");
        EXPECT_EQ(program.stop(SIGTERM), 0) << program.report();
    }

    const std::string text = read_text(entry);
    const auto checked = run({{"desktop-file-validate", entry.string()}, launch.env, root.path() / "validate.out",
                              root.path() / "validate.err"});
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err << text;
    EXPECT_EQ(checked.out + checked.err, "") << text;
    const auto exec = desktop_entry_value(text, "Exec");
    ASSERT_TRUE(exec) << text;
    const auto args = exec_arguments(*exec);
    ASSERT_TRUE(args && !args->empty()) << text;
    EXPECT_TRUE(fs::equivalent((*args)[0], larkspin_binary())) << (*args)[0];
    EXPECT_EQ(args->size(), 2U) << text;
    EXPECT_EQ(read_text(icon).substr(0, 8), "\x89PNG\r\n\x1a\n") << icon;
    login_start = *args;

    // The log-in's start: the entry's command and arguments, in the same session.
    Launch at_login = launch;
    at_login.argv = login_start;
    Program started(at_login);
    ASSERT_FALSE(started.wait_for_address().empty()) << started.report();
    const auto info = call(root.path(), "get_app_info");
    EXPECT_EQ(info.status, 0) << info.out << info.err;
    EXPECT_NE(info.out.find("\"version\""), std::string::npos) << info.out;

    const auto disabled = call(root.path(), "set_auto_start", R"({"enabled":false})");
    EXPECT_EQ(disabled.status, 0) << disabled.out << disabled.err;
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_FALSE(fs::exists(icon));
    EXPECT_EQ(started.stop(SIGTERM), 0) << started.report();
}

}  // namespace
}  // namespace larkspin::test
