// The running program and a tray host that comes and goes: the program starts on
// a private session bus with no StatusNotifierWatcher, then a watcher stand-in
// starts, is killed and starts again. Each new watcher is told of the icon; the
// line that no host exists is written once, at the start.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "support/desktop_services.hpp"
#include "support/program.hpp"
#include "support/session_bus.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kNoHostLine = "tray: no tray host on the session bus";
constexpr const char* kRegisteredLine = "tray: icon registered with the tray host";

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// The item name the watcher was asked to take, from its journal.
std::string registered_service(const DesktopServices& watcher) {
    const auto calls = watcher.calls_named("RegisterStatusNotifierItem");
    return calls.empty() ? std::string{} : member_or<std::string>(calls.back(), "service", "");
}

TEST(TrayHostLater, AWatcherThatStartsAfterTheProgramOrRestartsIsToldOfTheIcon) {
    SessionBus bus;
    TempDir dir;
    Program program(clean_session_launch(dir.path()));
    ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
    ASSERT_TRUE(wait_until([&] { return count_of(program_logs(dir.path()), kNoHostLine) == 1; }, 10s))
        << program_logs(dir.path());

    std::string first;
    {
        const DesktopServices watcher(bus.address());
        ASSERT_TRUE(watcher.wait_for("RegisterStatusNotifierItem", 1)) << program_logs(dir.path());
        first = registered_service(watcher);
        EXPECT_NE(first.find("org.kde.StatusNotifierItem-"), std::string::npos) << first;
    }  // the watcher is killed here: its name leaves the bus

    const DesktopServices restarted(bus.address());
    ASSERT_TRUE(restarted.wait_for("RegisterStatusNotifierItem", 1)) << program_logs(dir.path());
    EXPECT_EQ(registered_service(restarted), first);

    // Both registrations were answered, and the program still answers commands.
    EXPECT_TRUE(wait_until([&] { return count_of(program_logs(dir.path()), kRegisteredLine) >= 2; }, 5s))
        << program_logs(dir.path());
    EXPECT_EQ(call(dir.path(), "get_profile_setting", R"({"key":"player.volume"})").status, 0);
    const auto logs = program_logs(dir.path());
    EXPECT_EQ(count_of(logs, kNoHostLine), 1u) << logs;
    EXPECT_NE(line_with(logs, kNoHostLine).find(" info "), std::string::npos) << line_with(logs, kNoHostLine);
    EXPECT_EQ(program.stop(SIGTERM), 0);
}

}  // namespace
}  // namespace larkspin::test
