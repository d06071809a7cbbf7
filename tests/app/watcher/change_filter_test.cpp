// Which notifier reports reach the rescan loop, and how notifier errors are
// rate-limited in the log.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/watcher/change_filter.hpp"
#include "support/log_capture.hpp"

namespace larkspin::watcher {
namespace {

namespace fs = std::filesystem;
using notify::Change;
using notify::ChangeKind;

// Matching goes by whole path components. The folder is found at any depth below the root, both as
// the last component and with more below it, and a trailing slash on the root changes nothing.
// /musicx starts with the same text as /music but is another folder, so a plain string prefix test
// would get the last row wrong.
TEST(IsIgnoredPath, OnlyTheProgramsOwnFolderBelowTheRootIsIgnored) {
    struct Case {
        const char* root;
        const char* path;
        bool ignored;
    };
    const std::vector<Case> cases = {
        {"/music", "/music/.larkspin/cover.jpg", true},
        {"/music", "/music/a/.larkspin/b", true},
        {"/music/", "/music/.larkspin", true},
        {"/music", "/music/.Larkspin/x", false},         // other case is an ordinary folder
        {"/music", "/music/.larkspin-old/x", false},      // the name must match exactly
        {"/music", "/music/a/b.flac", false},
        {"/music", "/other/.larkspin/x", false},          // outside the root: never ignored
        {"/music/.larkspin", "/music/.larkspin/x", false},  // the root itself is not looked at
        {"/music", "/musicx/.larkspin/x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_ignored_path(c.root, c.path), c.ignored) << c.root << " " << c.path;
}

// A zero timeout turns the wait into a poll, which is enough because the tests call the handler on
// this same thread. A Stop wake counts as not signalled.
bool signalled(RescanInbox& inbox) { return inbox.wait(std::chrono::milliseconds(0)) == RescanInbox::Wake::Signal; }

TEST(ChangeHandler, SignalsOnlyForChangesThatMatter) {
    const fs::path root = "/music";
    struct Case {
        const char* what;
        Change change;
        bool signals;
    };
    // The last field of a change marks lost changes and wins over the kind: an Other report
    // signals when it is set and is dropped when it is not. A report without paths cannot be ruled
    // out, so it signals. With several paths, one outside the program's own folder is enough.
    const std::vector<Case> cases = {
        {"creation", {ChangeKind::Create, {root / "a.flac"}, false}, true},
        {"modification", {ChangeKind::Modify, {root / "a.flac"}, false}, true},
        {"removal", {ChangeKind::Remove, {root / "a.flac"}, false}, true},
        {"no paths", {ChangeKind::Create, {}, false}, true},
        {"unclassified", {ChangeKind::Other, {root / "a.flac"}, false}, false},
        {"lost changes", {ChangeKind::Other, {}, true}, true},
        {"own folder only", {ChangeKind::Create, {root / ".larkspin" / "x", root / "a" / ".larkspin"}, false}, false},
        {"own folder and a track", {ChangeKind::Modify, {root / ".larkspin" / "x", root / "b.mp3"}, false}, true},
        {"other-case folder", {ChangeKind::Create, {root / ".Larkspin" / "x"}, false}, true},
    };
    for (const auto& c : cases) {
        // A fresh inbox for each row keeps a signal from one case out of the next.
        auto inbox = std::make_shared<RescanInbox>();
        ChangeHandler handler(root, 7, inbox);
        handler.on_change(c.change);
        EXPECT_EQ(signalled(*inbox), c.signals) << c.what;
    }
}

TEST(ChangeHandler, SignalAfterStopIsDropped) {
    auto inbox = std::make_shared<RescanInbox>();
    ChangeHandler handler("/music", 7, inbox);
    inbox->stop();
    // The same pathless creation signals in the table above, so here only the earlier stop holds
    // it back.
    handler.on_change({ChangeKind::Create, {}, false});
    EXPECT_EQ(inbox->wait(std::chrono::milliseconds(0)), RescanInbox::Wake::Stop);
}

TEST(ChangeHandler, LogsAtMostOneErrorAMinuteAndCountsTheRest) {
    auto& logs = test::LogCapture::instance();
    auto inbox = std::make_shared<RescanInbox>();
    ChangeHandler handler("/music", 4242, inbox);
    // Times are handed to on_error, so the test covers a minute without sleeping.
    const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    const auto logged_before = logs.count("folder watcher error folder_id=4242");

    // Errors arrive at t0 to t0 + 9 s. The first is logged with suppressed=0 and the other nine
    // only raise the counter.
    for (int i = 0; i < 10; ++i) handler.on_error({"boom"}, t0 + std::chrono::seconds(i));
    EXPECT_EQ(logs.count("folder watcher error folder_id=4242"), logged_before + 1);
    EXPECT_EQ(logs.count("folder_id=4242 err=boom suppressed=0"), 1U);
    EXPECT_EQ(handler.suppressed(), 9U);

    // 59.9 s is still 59 whole seconds: counted, not logged.
    handler.on_error({"boom"}, t0 + std::chrono::milliseconds(59'900));
    EXPECT_EQ(handler.suppressed(), 10U);
    // The minute runs from the last logged error, at t0, and not from the last counted one, which
    // was 0.1 s ago. This record reports the 9 + 1 errors held back and sets the counter to zero
    // again.
    handler.on_error({"boom"}, t0 + std::chrono::seconds(60));
    EXPECT_EQ(logs.count("folder_id=4242 err=boom suppressed=10"), 1U);
    EXPECT_EQ(handler.suppressed(), 0U);
    EXPECT_FALSE(signalled(*inbox));  // errors never ask for a rescan
}

}  // namespace
}  // namespace larkspin::watcher
