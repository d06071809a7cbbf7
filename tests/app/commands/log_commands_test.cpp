/*
 * Checks the log commands first in this process, where logging was never started, and then in a
 * child process that logs into a temporary folder. The child keeps the changed environment and the
 * started logger away from the other tests. It writes one line, shuts logging down, adds log files
 * with chosen names and reads them all back through the commands. Opening the folder goes through
 * a fake launcher that records its target or refuses.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <fstream>

#include "core/base/thread_name.hpp"
#include "core/logging/log.hpp"
#include "app/logging/logging.hpp"
#include "app/base/shell.hpp"
#include "core/wire/codec.hpp"
#include "harness.hpp"
#include "support/in_child.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using test::Fails;
using test::Succeeds;
using test::in_child;

// The text a successful call answered.
std::string text_of(const test::Answer& a) {
    EXPECT_TRUE(a.ok) << a.json;
    // The answer is JSON, so decoding turns each escaped \n back into a real line end for the
    // comparisons.
    auto text = wire::from_json<std::string>(a.json);
    EXPECT_TRUE(text) << a.json;
    return text ? *text : std::string();
}

// This process never runs logging_init, so the slot stays empty here.
TEST(LogCommands, BeforeLoggingInit) {
    test::CommandHarness h;
    EXPECT_TRUE(Succeeds(h.call("get_log_dir"), "null"));
    EXPECT_TRUE(Fails(h.call("read_recent_logs"), R"("log directory not initialised")"));
    EXPECT_TRUE(Fails(h.call("open_log_folder"), R"("log directory not initialised")"));
    // Needs no log folder, so it answers even now.
    EXPECT_TRUE(Succeeds(h.call("get_sqlite_version"), "\"" + std::string(sqlite3_libversion()) + "\""));
}

TEST(LogCommands, ReadAndOpenTheLogFolder) {
    in_child([](const fs::path& tmp) {
        ::setenv("XDG_STATE_HOME", tmp.c_str(), 1);
        ::setenv("NO_COLOR", "1", 1);
        // Comes after the environment is set, because the log folder is expected under
        // XDG_STATE_HOME.
        logging_init();
        log::warn("larkspin::test", "written through the file writer");
        logging_shutdown();  // writes out the queue
        const auto dir = tmp / "app.larkspin" / "logs";
        test::CommandHarness h;
        EXPECT_TRUE(Succeeds(h.call("get_log_dir"), "\"" + dir.string() + "\""));

        // A limit of 0 still answers the one line there is.
        const auto newest = h.call("read_recent_logs", R"({"maxLines":0})");
        EXPECT_TRUE(newest.ok);
        EXPECT_TRUE(newest.json.ends_with(R"(larkspin::test: written through the file writer\n")")) << newest.json;
        // The blocking read ran on the blocking pool ("larkspin-blocking", as the
        // kernel keeps it), not on the calling thread.
        EXPECT_EQ(newest.thread, base::kernel_thread_name("larkspin-blocking"));

        const auto today = text_of(newest);
        // Both files are written after today's log, so the expected order, older first and zz
        // last, follows from the names and not from the times of writing.
        std::ofstream(dir / "larkspin.0000-older", std::ios::binary) << "old 1\nold 2\n";
        std::ofstream(dir / "larkspin.zz-newest", std::ios::binary) << "newest\n";
        EXPECT_EQ(text_of(h.call("read_recent_logs", R"({"maxLines":2})")), today + "newest\n");
        // The limit counts back from the end across files and can cut into one: 3 takes "newest",
        // today's line and only the second line of the older file.
        EXPECT_EQ(text_of(h.call("read_recent_logs", R"({"maxLines":3})")), "old 2\n" + today + "newest\n");
        EXPECT_EQ(text_of(h.call("read_recent_logs", R"({"maxLines":null})")), "old 1\nold 2\n" + today + "newest\n");
        EXPECT_EQ(text_of(h.call("read_recent_logs")), "old 1\nold 2\n" + today + "newest\n");
        const auto negative = h.call("read_recent_logs", R"({"maxLines":-1})");
        EXPECT_FALSE(negative.ok);
        EXPECT_TRUE(negative.json.starts_with(R"("invalid args `maxLines` for command `read_recent_logs`: )"))
            << negative.json;

        std::vector<std::string> opened;
        std::optional<std::string> refusal;
        // refusal is captured by reference, so setting it later turns the same launcher from
        // accepting to refusing.
        shell::ScopedLauncher fake([&](std::string_view target) -> tl::expected<void, std::string> {
            if (refusal) return tl::unexpected(*refusal);
            opened.emplace_back(target);
            return {};
        });
        EXPECT_TRUE(Succeeds(h.call("open_log_folder"), "null"));
        EXPECT_EQ(opened, std::vector<std::string>{dir.string()});
        refusal = "boom";
        EXPECT_TRUE(Fails(h.call("open_log_folder"), R"("open_path: boom")"));

        fs::remove_all(dir);
        // refusal is still set, so getting the system's error instead of "boom" shows that the
        // missing folder is noticed before the launcher is asked.
        EXPECT_TRUE(Fails(h.call("open_log_folder"), R"j("open_path: No such file or directory (os error 2)")j"));
        EXPECT_TRUE(Fails(h.call("read_recent_logs"),
                          "\"read_dir(" + dir.string() + R"j(): No such file or directory (os error 2)")j"));
        EXPECT_EQ(opened.size(), 1u);
    });
}

}  // namespace
}  // namespace larkspin
