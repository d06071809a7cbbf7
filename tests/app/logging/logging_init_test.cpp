// logging_init installs process-wide state once, so each scenario runs in a
// child process of its own (a gtest death test that is expected to exit 0).
#include "app/logging/logging.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "core/base/clock.hpp"
#include "app/logging/daily_capped_writer.hpp"
#include "core/logging/log.hpp"
#include "support/in_child.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;

// Gives the whole file byte for byte, or an empty string when it cannot be opened.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

using test::in_child;

// Sends the child's standard error to a file so the scenario can read it back.
fs::path capture_stderr(const fs::path& dir) {
    // Has to run before logging_init so that notices printed during the installation are caught
    // too. Standard error is not put back, which is fine in a child process that ends with its
    // scenario.
    const auto file = dir / "stderr.txt";
    EXPECT_NE(std::freopen(file.c_str(), "w", stderr), nullptr);
    return file;
}

TEST(LoggingInit, WritesFilteredRecordsToTodaysFileAndShutsDownTwice) {
    in_child([](const fs::path& tmp) {
        ::setenv("XDG_STATE_HOME", tmp.c_str(), 1);
        ::unsetenv("LARKSPIN_LOG");
        const auto err = capture_stderr(tmp);

        // There is no log folder to report until logging_init has run.
        EXPECT_FALSE(logging::log_dir());
        log::info("larkspin::test", "before init is discarded");
        logging_init();
        const auto dir = tmp / "app.larkspin" / "logs";
        EXPECT_EQ(logging::log_dir(), dir);

        // The fields follow the message in the order given; the check below expects the number
        // bare and the text with a space in quotes.
        log::info("larkspin::test", "hello", {{"n", 1}, {"path", "/a b"}});
        // By default info passes for larkspin::test, while larkspin::db needs at least a warning
        // and larkspin::tags an error. The rule for larkspin::tags also covers larkspin::tags::id3
        // below it.
        log::info("larkspin::db", "hidden by the default filter");
        log::warn("larkspin::db", "shown");
        log::error("larkspin::tags::id3", "tag error shown");
        log::warn("larkspin::tags", "tag warning hidden");
        // Records sent straight to spdlog, without the log functions of the program, must reach
        // the same file.
        spdlog::info("plain spdlog record");
        // Shutting down comes before the file is read, so that the records are written out by
        // then. It also closes the file to later records, while the console goes on taking them.
        logging_shutdown();
        log::error("larkspin::test", "after shutdown only on the console");
        logging_shutdown();

        const auto file = read_file(dir / logging::log_file_name(clock::now_ms()));
        EXPECT_TRUE(contains(file, "larkspin::test: hello n=1 path=\"/a b\"\n")) << file;
        EXPECT_TRUE(contains(file, "larkspin::db: shown")) << file;
        EXPECT_TRUE(contains(file, "larkspin::tags::id3: tag error shown")) << file;
        EXPECT_TRUE(contains(file, "plain spdlog record")) << file;
        // Both filtered messages contain the word "hidden", so one search covers the two of them.
        EXPECT_FALSE(contains(file, "hidden")) << file;
        EXPECT_FALSE(contains(file, "before init")) << file;
        EXPECT_FALSE(contains(file, "after shutdown")) << file;
        EXPECT_FALSE(contains(file, "\x1b[")) << file;  // never colour codes in the file

        // Pushes out what the C stream may still buffer, since the file is read back through a
        // separate stream.
        std::fflush(stderr);
        const auto console = read_file(err);
        EXPECT_TRUE(contains(console, "after shutdown only on the console")) << console;
        EXPECT_FALSE(contains(console, "\x1b[")) << console;  // standard error is a file: plain
    });
}

TEST(LoggingInit, TheFilterVariableChoosesTheRecords) {
    // A bare level applies to targets without a rule of their own; target=level applies to that
    // target and those below it. Here larkspin::db::pool gets debug from the larkspin::db rule,
    // and larkspin::other is held to warn.
    in_child([](const fs::path& tmp) {
        ::setenv("XDG_STATE_HOME", tmp.c_str(), 1);
        ::setenv("LARKSPIN_LOG", "warn,larkspin::db=debug", 1);
        const auto err = capture_stderr(tmp);
        logging_init();
        log::debug("larkspin::db::pool", "db debug kept");
        log::info("larkspin::other", "info dropped");
        logging_shutdown();
        std::fflush(stderr);
        const auto console = read_file(err);
        EXPECT_TRUE(contains(console, "db debug kept")) << console;
        EXPECT_FALSE(contains(console, "info dropped")) << console;
    });
    // A second child is needed because the filter is read when logging is installed, which happens
    // once per process. Both records are info: the default filter keeps the one for
    // larkspin::other and drops the one for larkspin::db.
    in_child([](const fs::path& tmp) {
        ::setenv("XDG_STATE_HOME", tmp.c_str(), 1);
        ::setenv("LARKSPIN_LOG", "larkspin::db=loud", 1);  // does not parse: the defaults apply
        const auto err = capture_stderr(tmp);
        logging_init();
        log::info("larkspin::db", "db info dropped");
        log::info("larkspin::other", "info kept");
        logging_shutdown();
        std::fflush(stderr);
        const auto console = read_file(err);
        EXPECT_TRUE(contains(console, "info kept")) << console;
        EXPECT_FALSE(contains(console, "db info dropped")) << console;
    });
}

TEST(LoggingInit, WithoutALocalDataFolderLogsToTheConsoleOnly) {
    // Both variables have to go, because the XDG state folder falls back to a place under HOME
    // when its own variable is unset.
    in_child([](const fs::path& tmp) {
        ::unsetenv("XDG_STATE_HOME");
        ::unsetenv("HOME");
        const auto err = capture_stderr(tmp);
        logging_init();
        log::warn("larkspin::test", "console still works");
        logging_shutdown();
        // With no folder resolved the slot stays empty even after logging_init, unlike the case
        // below where a folder is known but cannot be created.
        EXPECT_FALSE(logging::log_dir());
        std::fflush(stderr);
        const auto console = read_file(err);
        // The notice must be the very first console output, ahead of any record.
        EXPECT_TRUE(console.starts_with("[logging] could not resolve a log directory — file logs disabled\n"))
            << console;
        EXPECT_TRUE(contains(console, "console still works")) << console;
    });
}

TEST(LoggingInit, AnUncreatableFolderStillSetsTheSlot) {
    in_child([](const fs::path& tmp) {
        // A regular file in the middle of the path makes creating the folders fail with "Not a
        // directory", whatever rights the user running the tests has.
        std::ofstream(tmp / "state") << "a file, not a folder";
        ::setenv("XDG_STATE_HOME", (tmp / "state").c_str(), 1);
        const auto err = capture_stderr(tmp);
        logging_init();
        logging_shutdown();
        const auto dir = tmp / "state" / "app.larkspin" / "logs";
        // The folder is reported as soon as it is resolved, so a set value does not prove that the
        // folder exists or that a log file is open.
        EXPECT_EQ(logging::log_dir(), dir);
        std::fflush(stderr);
        const auto console = read_file(err);
        EXPECT_TRUE(contains(console, "[logging] could not open the log file in " + dir.string() + ": Not a directory"))
            << console;
        EXPECT_TRUE(contains(console, " — file logs disabled\n")) << console;
    });
}

// The subscriber is installed once per process; a second installation stops
// the process instead of leaving records split between two subscribers.
TEST(LoggingInit, ASecondInstallationIsFatal) {
    // In this style gtest starts the test program again for the death statement instead of only
    // forking, so the child does not inherit a process whose other threads have vanished.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child aborts: only the parent can remove what it logged.
    const test::ChildFolder tmp;
    // The environment is changed inside the statement, so it affects the child alone. The first
    // logging_init has to succeed; the second ends the process with the text matched here on
    // standard error.
    EXPECT_DEATH(
        {
            ::setenv("XDG_STATE_HOME", tmp.path().c_str(), 1);
            logging_init();
            logging_init();
        },
        "could not install the log subscriber: one was installed before");
}

TEST(LoggingInit, ConsoleColoursOnlyOnATerminalWithoutNoColor) {
    // The first argument is the value of NO_COLOR, the second whether the output is a terminal. An
    // unset or empty value leaves colours on.
    EXPECT_TRUE(logging::console_colours(nullptr, true));
    EXPECT_TRUE(logging::console_colours("", true));
    EXPECT_TRUE(logging::console_colours("\xff", true));  // not UTF-8: as if unset
    // Any readable, non-empty value switches colours off, even "0"; what it says does not matter.
    for (const char* value : {"1", "0", "\u00e9"}) EXPECT_FALSE(logging::console_colours(value, true)) << value;
    // Without a terminal the answer is no for every value. The cast gives the list a single
    // element type, as a bare nullptr beside string literals would not let the compiler deduce
    // one.
    for (const char* value : {static_cast<const char*>(nullptr), "", "1"})
        EXPECT_FALSE(logging::console_colours(value, false));
}

}  // namespace
}  // namespace larkspin
