// Message boxes as a person meets them: in a terminal, and as a desktop dialog
// on a private X display, answered with the keyboard.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "platform/dialogs/terminal_question.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/virtual_display.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

using namespace std::chrono_literals;

message_box::MessageBox three_buttons() {
    message_box::MessageBox box;
    box.level = message_box::Level::Warning;
    box.title = "Title";
    box.body = "Body";
    box.buttons = {{"Try again", "a"}, {"Continue without a backup", "b"}, {"Quit", "c"}};
    return box;
}

struct TerminalRun {
    std::optional<std::string> answer;
    std::string written;
};

TerminalRun ask_in_terminal(const message_box::MessageBox& box, const std::string& typed) {
    std::unique_ptr<FILE, int (*)(FILE*)> in(std::tmpfile(), &std::fclose);
    std::unique_ptr<FILE, int (*)(FILE*)> out(std::tmpfile(), &std::fclose);
    std::fputs(typed.c_str(), in.get());
    std::rewind(in.get());
    TerminalRun run;
    run.answer = message_box::terminal::ask(box, in.get(), out.get());
    std::rewind(out.get());
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, out.get())) > 0;) run.written.append(buf, n);
    return run;
}

TEST(TerminalQuestion, ARepliedNumberOrLabelChoosesTheButtonAndTheEndOfInputClosesTheBox) {
    const struct {
        const char* typed;
        std::optional<std::string> want;
    } cases[] = {
        {"2\n", "Continue without a backup"},
        {"  3 \r\n", "Quit"},
        {"Try again\n", "Try again"},
        {"9\ntry again\n0\n1\n", "Try again"},  // asked again until a button is named
        {"", std::nullopt},
        {"4\n", std::nullopt},  // no button, then the end of the input
    };
    for (const auto& c : cases) {
        const auto run = ask_in_terminal(three_buttons(), c.typed);
        EXPECT_EQ(run.answer, c.want) << c.typed;
        EXPECT_NE(run.written.find("== Title ==\nBody\n  1) Try again\n  2) Continue without a backup\n  3) Quit\n"),
                  std::string::npos)
            << run.written;
    }
}

TEST(TerminalQuestion, ABoxWithoutChoicesIsOnlyWritten) {
    message_box::MessageBox box;
    box.level = message_box::Level::Error;
    box.title = "Larkspin can't start";
    box.body = "database error: disk full";
    const auto run = ask_in_terminal(box, "1\n");
    EXPECT_EQ(run.answer, std::nullopt);
    EXPECT_EQ(run.written, "\n== Larkspin can't start ==\ndatabase error: disk full\n[OK]\n");
}

// The backup question of the real program in question mode, shown on a display
// of the test's own: the keys a person presses give the exit code of the answer.
TEST(DesktopDialog, TheBackupQuestionIsAWindowOnTheDisplayAndItsButtonsGiveTheAnswers) {
    test::VirtualDisplay display;
    ASSERT_TRUE(display.ready()) << display.failure();
    const struct {
        const char* keys;
        int want;
    } cases[] = {
        {"Return", 20},            // the first button, "Try again"
        {"Tab Return", 21},        // "Continue without a backup"
        {"Tab Tab space", 22},     // "Quit"
        {"Escape", 22},            // closed without a button
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        auto launch = test::clean_session_launch(dir.path(), {"DISPLAY=" + display.name()});
        launch.argv.insert(launch.argv.end(), {"--ask-pre-migration-backup", "profile",
                                               "the copy could not be written: disk full", "/x/data.db"});
        test::Program question(std::move(launch));
        const auto window = display.wait_for_window("Larkspin could not back up your library", 20s);
        ASSERT_FALSE(window.empty()) << question.report();
        ASSERT_TRUE(display.press_in(window, c.keys));
        EXPECT_TRUE(test::wait_until([&] { return question.exit_status().has_value(); }, 10s)) << c.keys;
        EXPECT_EQ(question.exit_status(), c.want) << c.keys << "\n" << question.report();
    }
}

}  // namespace
}  // namespace larkspin
