// The binding and answering mechanism every command shares, exercised through a
// small table of test commands.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <ios>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/dispatch/command_builder.hpp"
#include "app/dispatch/dispatcher.hpp"
#include "core/base/program_stop.hpp"
#include "platform/framework/main_loop.hpp"
#include "platform/runtime/runtime.hpp"
#include "support/call_capture.hpp"
#include "support/in_child.hpp"
#include "support/log_capture.hpp"
#include "support/wait.hpp"

namespace larkspin::dispatch {
namespace {

struct Counter {
    std::atomic<int> value{0};
};

// Gives each test a fresh app handle and a table with small commands of each kind. The event bus,
// managed state and runtime are set on the handle before any call is made. No Counter is put in
// the managed state, which the injection test relies on.
struct Fixture : ::testing::Test {
    Fixture() {
        app->events = framework::EventBus::create();
        app->state = std::make_shared<framework::ManagedState>();
        app->runtime = std::make_shared<runtime::Runtime>(2, 2);

        // The commands differ in what their bodies return: tl::expected, a plain value or nothing.
        // Through them the tests see each of these turned into a reply.
        table.add(sync_command(
            "get_track",
            [](std::int64_t id) -> tl::expected<std::string, AppError> { return "track " + std::to_string(id); },
            arg<std::int64_t>("trackId")));
        table.add(async_command(
            "async_track",
            [](std::int64_t id, std::optional<std::string> note) {
                return std::to_string(id) + ":" + note.value_or("none");
            },
            arg<std::int64_t>("trackId"), arg<std::optional<std::string>>("note")));
        table.add(sync_command("count_calls", [](std::shared_ptr<Counter> c) { ++c->value; }, inject<Counter>("counter")));
        table.add(sync_command("no_args_cmd", [] { return true; }));
        table.add(sync_command("fail_coded", []() -> tl::expected<void, AppError> {
            return tl::unexpected(AppError::coded(ErrorCode::Offline, "offline mode is enabled"));
        }));
        table.add(sync_command("fail_plain", []() -> tl::expected<int, AppError> {
            return tl::unexpected(AppError(CoreError(CoreError::ProfileNotFound{7})));
        }));
        table.add(sync_command("fail_database", []() -> tl::expected<void, AppError> {
            return tl::unexpected(AppError(DatabaseError{"database or disk is full", 13}));
        }));
        // The same kind of database error as in fail_database, but wrapped in a CoreError and
        // returned from a blocking command, so the log test covers both nestings.
        table.add(async_blocking_command("fail_core_database", []() -> tl::expected<int, AppError> {
            return tl::unexpected(AppError(CoreError(CoreError::Database{DatabaseError{"no such table: queue", 1}})));
        }));
        // A body that lets a library's exception through, as a read of a folder did.
        const auto throws = []() -> tl::expected<void, AppError> {
            // The standard exception adds the message of its error code to what(), which is where
            // the ": iostream error" at the end of the expected answers comes from.
            throw std::ios_base::failure("basic_filebuf::underflow error reading the file: Is a directory");
        };
        // One body is registered through three builders, so the same exception escapes on each way
        // of running a command.
        table.add(sync_command("throws_here", throws));
        table.add(async_command("throws_on_runtime", throws));
        table.add(async_blocking_command("throws_blocking", throws));
        table.add(sync_command("float_value", [](double v) { return v; }, arg<double>("v")));
        table.add(sync_command("text_value", [](std::string v) { return v; }, arg<std::string>("v")));
        table.add(sync_command("list_value", [](std::vector<std::int64_t> v) { return v; },
                               arg<std::vector<std::int64_t>>("v")));
    }

    // Makes one call to a known command and waits for its answer. A call without an answer fails
    // the test and yields a failed reply with a readable text, so the caller can compare its
    // fields without checking first. A raw call hands the payload over as bytes.
    framework::Reply call(std::string name, std::string payload, bool raw = false) {
        test::ReplyCapture capture;
        EXPECT_TRUE(invoke_handler(table, test::make_call(std::move(name), std::move(payload), app, capture, raw)));
        auto reply = capture.wait();
        EXPECT_TRUE(reply.has_value());
        return reply.value_or(framework::Reply{false, "<no reply>"});
    }

    std::shared_ptr<framework::AppHandle> app = std::make_shared<framework::AppHandle>();
    CommandTable table;
};

using Dispatcher = Fixture;

TEST_F(Dispatcher, UnknownNamesAreNotHandledAndNotAnswered) {
    for (const char* name : {"Get_track", "get_track ", "", "abcdefgh", "plugin:get_track"}) {
        test::ReplyCapture capture;
        EXPECT_FALSE(invoke_handler(table, test::make_call(name, "{}", app, capture))) << name;
        // A wait of zero only looks whether an answer is already there, so the loop does not spend
        // a timeout on each name.
        EXPECT_FALSE(capture.wait(std::chrono::milliseconds(0)).has_value());
    }
}

TEST_F(Dispatcher, ArgumentFailuresUseTheDispatcherTexts) {
    struct Case {
        const char* name;
        const char* payload;
        bool raw;
        const char* error;
    };
    // The expected errors are JSON strings themselves, which is why quotes inside them appear as
    // \". A 5.0 is refused for an integer and not converted. In the last case trackId binds to -1,
    // so the message names note, the argument that really failed.
    const Case cases[] = {
        {"get_track", "{}", false,
         R"("invalid args `trackId` for command `get_track`: command get_track missing required key trackId")"},
        {"get_track", R"({"trackId":null})", false,
         R"("invalid args `trackId` for command `get_track`: invalid type: null, expected i64")"},
        {"get_track", R"({"trackId":"5"})", false,
         R"("invalid args `trackId` for command `get_track`: invalid type: string \"5\", expected i64")"},
        {"get_track", R"({"trackId":5.0})", false,
         R"("invalid args `trackId` for command `get_track`: invalid type: floating point `5.0`, expected i64")"},
        {"get_track", "\x01\x02", true,
         R"("invalid args `trackId` for command `get_track`: command get_track expected a value for key trackId but the IPC call used a bytes payload")"},
        {"async_track", R"({"trackId":-1,"note":7})", false,
         R"("invalid args `note` for command `async_track`: invalid type: integer `7`, expected a string")"},
    };
    for (const auto& c : cases) {
        const auto reply = call(c.name, c.payload, c.raw);
        EXPECT_FALSE(reply.ok) << c.payload;
        EXPECT_EQ(reply.json, c.error) << c.payload;
    }
}

TEST_F(Dispatcher, BindsArgumentsAndIgnoresExtraKeys) {
    EXPECT_EQ(call("get_track", R"({"trackId":42,"extra":{"deep":[1,2]}})").json, R"("track 42")");
    EXPECT_EQ(call("async_track", R"({"trackId":3})").json, R"("3:none")");
    // For an optional argument an explicit null binds just like a missing key.
    EXPECT_EQ(call("async_track", R"({"trackId":3,"note":null})").json, R"("3:none")");
    EXPECT_EQ(call("async_track", R"({"note":"hi","trackId":3})").json, R"("3:hi")");
    // A command without arguments accepts any payload, raw bytes included.
    EXPECT_EQ(call("no_args_cmd", "not json at all").json, "true");
    // The byte 0xFF can occur in no UTF-8 text, so this answer shows that the payload is not
    // decoded when no argument asks for it.
    EXPECT_EQ(call("no_args_cmd", "\xff", true).json, "true");
}

TEST_F(Dispatcher, RepeatedArgumentKeyKeepsTheLastValue) {
    EXPECT_EQ(call("get_track", R"({"trackId":1,"trackId":2})").json, R"("track 2")");
}

TEST_F(Dispatcher, InjectedStateMustBeRegistered) {
    // No Counter is managed yet. The call must fail and name both the injected parameter and the
    // command.
    auto reply = call("count_calls", "{}");
    EXPECT_FALSE(reply.ok);
    EXPECT_NE(reply.json.find("`counter`"), std::string::npos) << reply.json;
    EXPECT_NE(reply.json.find("`count_calls`"), std::string::npos) << reply.json;

    auto counter = std::make_shared<Counter>();
    // The test keeps its own pointer to the object it registers, so it can read what the command
    // did to it. The final count is 1 and not 2 because the refused first call never reached the
    // body.
    app->state->manage(counter);
    reply = call("count_calls", "{}");
    EXPECT_TRUE(reply.ok);
    // A body that returns nothing is answered as null.
    EXPECT_EQ(reply.json, "null");
    EXPECT_EQ(counter->value.load(), 1);
}

// A coded error becomes an object with kind, message and params, while an error without a code
// becomes its display text as one JSON string.
TEST_F(Dispatcher, ErrorsAnswerCodedObjectsOrDisplayText) {
    auto reply = call("fail_coded", "{}");
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.json, R"({"kind":"offline","message":"offline mode is enabled","params":{}})");
    reply = call("fail_plain", "{}");
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.json, R"("profile not found: id=7")");
}

// A database failure reaches the log as well as the caller, named by its
// command; other failures are the caller's alone.
TEST_F(Dispatcher, ADatabaseFailureIsLoggedWithItsCommandAsItIsAnswered) {
    // The counts ask for exactly one line for each database failure, so calling one of these
    // commands again before them would break the test.
    auto& log = test::LogCapture::instance();
    EXPECT_EQ(call("fail_database", "{}").json, R"("database error: database or disk is full")");
    EXPECT_EQ(call("fail_core_database", "{}").json, R"("database error: no such table: queue")");
    EXPECT_EQ(call("fail_plain", "{}").json, R"("profile not found: id=7")");
    EXPECT_EQ(log.count("warning larkspin::dispatch: command failed on the database command=fail_database "
                        "err=\"database error: database or disk is full\""),
              1U)
        << log.text();
    EXPECT_EQ(log.count("command=fail_core_database err=\"database error: no such table: queue\""), 1U) << log.text();
    EXPECT_EQ(log.count("command=fail_plain"), 0U) << log.text();
}

TEST_F(Dispatcher, ValuesAreEncodedCompactly) {
    struct Case {
        const char* name;
        const char* payload;
        const char* answer;
    };
    // An integer is accepted for a double, and its answer keeps a fraction: 1 comes back as 1.0.
    // Quotes, backslashes and line ends stay escaped in a text, while é is written as it is. The
    // spaces between the items of a list are dropped.
    const Case cases[] = {
        {"float_value", R"({"v":1})", "1.0"},
        {"float_value", R"({"v":1.25})", "1.25"},
        {"text_value", R"({"v":"a\"b\\c\nd é"})", R"("a\"b\\c\nd é")"},
        {"list_value", R"({"v":[]})", "[]"},
        {"list_value", R"({"v":[3, 17, 42]})", "[3,17,42]"},
    };
    for (const auto& c : cases) EXPECT_EQ(call(c.name, c.payload).json, c.answer) << c.payload;
}

TEST_F(Dispatcher, AsyncCommandsRunOffTheCallingThreadAndAnswerLater) {
    // A bad argument is still "handled": the task answers the error.
    test::ReplyCapture capture;
    EXPECT_TRUE(invoke_handler(table, test::make_call("async_track", "{}", app, capture)));
    auto reply = capture.wait();
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->ok);

    // The vector has its full size before the first call and does not grow, so the captures stay
    // in place while calls are pending.
    std::vector<test::ReplyCapture> captures(20);
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(invoke_handler(
            table, test::make_call("async_track", "{\"trackId\":" + std::to_string(i) + "}", app, captures[i])));
    }
    // Waiting starts only after all 20 calls have been made. Each capture is checked against its
    // own number, so the calls may finish in any order.
    for (int i = 0; i < 20; ++i) {
        auto r = captures[i].wait();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->json, "\"" + std::to_string(i) + ":none\"");
    }
}

TEST_F(Dispatcher, AnExceptionThatEscapesACommandAnswersItsCallOnly) {
    for (const std::string name : {"throws_here", "throws_on_runtime", "throws_blocking"}) {
        // The answer is the command's name, a colon and the exception's text, whichever way the
        // command runs.
        EXPECT_EQ(call(name, "{}").json,
                  "\"" + name + ": basic_filebuf::underflow error reading the file: Is a directory: iostream error\"");
    }
    // The runtime's threads are all still there to answer.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(call("async_track", "{\"trackId\":1}").json, "\"1:none\"");
}

// A walk that paces itself waits out its gaps on a timer: walks more than the
// blocking pool has threads leave it free for other calls between their steps,
// and each is answered when its last step is done.
TEST_F(Dispatcher, PacedWalksHoldNoPoolThreadBetweenTheirSteps) {
    // Each step raises the counter and returns whether to go on: with 4 steps it returns true at
    // 1, 2 and 3 and false at 4, after which the last function answers 4. Both lambdas hold copies
    // of the shared counter or of later, because the walk's body returns long before the steps are
    // done and its parameters end with it.
    const auto walk = [](const Later& later, std::int64_t steps) {
        auto done = std::make_shared<std::int64_t>(0);
        later.post_paced(std::chrono::milliseconds(300), [done, steps] { return ++*done < steps; },
                         [done, later] { later.answer(*done); });
    };
    table.add(later_blocking_command("paced_walk", walk, arg<std::int64_t>("steps")));
    table.add(async_blocking_command("blocking_echo", [](std::int64_t v) { return v; }, arg<std::int64_t>("v")));
    // The step throws before the walk can finish, so the call has to be answered with the
    // exception's text and not by the finishing function.
    table.add(later_blocking_command("paced_throw", [](const Later& later) {
        later.post_paced(std::chrono::milliseconds(10), []() -> bool { throw std::runtime_error("the step broke"); },
                         [later] { later.answer(true); });
    }));

    // Three times as many walks as threads. Each has three gaps of 300 ms between its four steps
    // and so takes at least 900 ms.
    std::vector<test::ReplyCapture> walks(6);  // the pool has 2 threads
    for (auto& w : walks) ASSERT_TRUE(invoke_handler(table, test::make_call("paced_walk", R"({"steps":4})", app, w)));
    // If walks held a thread during their gaps, this call would have to wait for some of them to
    // end.
    EXPECT_EQ(call("blocking_echo", R"({"v":7})").json, "7");
    int unanswered = 0;
    // Looks at each walk without waiting. That all six are still open proves the echo was answered
    // during the walks and not after them.
    for (auto& w : walks) unanswered += w.wait(std::chrono::milliseconds(0)) ? 0 : 1;
    EXPECT_EQ(unanswered, 6);
    for (auto& w : walks) {
        const auto reply = w.wait();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->json, "4");
    }
    EXPECT_EQ(call("paced_throw", "{}").json, R"("paced_throw: the step broke")");
}

// The program's stop ends a walk's gap at once: a walk waiting out a long one
// answers what it has done, where the runtime's shutdown would drop its timer
// and the call with it.
TEST_F(Dispatcher, TheProgramsStopEndsAPacedWalksGapAndTheWalkAnswers) {
    // request_program_stop takes no app or walk to aim at, so everything from adding the command
    // to reading its answer happens inside in_child.
    test::in_child([this](const std::filesystem::path&) {
        // The counter is atomic because the test reads it while the walk's step may be raising it.
        auto steps = std::make_shared<std::atomic<int>>(0);
        table.add(later_blocking_command("slow_walk", [steps](const Later& later) {
            // The step returns true at each count reached here, so the walk does not finish by
            // itself; only the stop can bring it to its answer.
            later.post_paced(std::chrono::hours(1), [steps] { return ++*steps > 0; },
                             [steps, later] { later.answer(steps->load()); });
        }));
        test::ReplyCapture walk;
        ASSERT_TRUE(invoke_handler(table, test::make_call("slow_walk", "{}", app, walk)));
        // Once the first step is counted, the next one is an hour away. A stop requested earlier
        // could arrive before the walk had done anything.
        ASSERT_TRUE(test::wait_until([&] { return steps->load() == 1; }, std::chrono::seconds(10)));
        base::request_program_stop();
        // Ten seconds are far less than the gap of an hour, so an answer within them can only come
        // from the stop.
        const auto reply = walk.wait(std::chrono::seconds(10));
        ASSERT_TRUE(reply.has_value()) << "the walk waited out its gap";
        // The stop ends the walk without another step: the answer counts the one step done before
        // it.
        EXPECT_EQ(reply->json, "1");
    });
}

// The bridge's handler runs its hook once per answered call of a known
// command, after the answer, and never for a name it does not know.
TEST_F(Dispatcher, TheInstalledHandlerRunsItsHookAfterEachAnswer) {
    // This moves the fixture's table away, so the fixture's call() is of no use in the rest of
    // this test.
    auto shared_table = std::make_shared<const CommandTable>(std::move(table));
    std::atomic<int> answered{0};
    // The hook refers to the local counter, so the test must not end while a hook is still to run.
    // Waiting below for the count of 3 sees to that.
    const auto handler = make_invoke_handler(shared_table, [&] { ++answered; });
    // fail_coded is in the list because an error is an answer too and must run the hook.
    for (const char* name : {"get_track", "async_track", "fail_coded"}) {
        test::ReplyCapture capture;
        ASSERT_TRUE(handler(test::make_call(name, R"({"trackId":1})", app, capture))) << name;
        ASSERT_TRUE(capture.wait().has_value()) << name;
    }
    test::ReplyCapture unknown;
    EXPECT_FALSE(handler(test::make_call("not_a_command", "{}", app, unknown)));
    // The hook runs after the answer, so a capture can have its reply while the count is still
    // short. The count is therefore waited for, and the exact check after it shows that the
    // unknown name added nothing.
    EXPECT_TRUE(test::wait_until([&] { return answered.load() == 3; }));
    EXPECT_EQ(answered.load(), 3);
}

}  // namespace
}  // namespace larkspin::dispatch
