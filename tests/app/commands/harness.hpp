#pragma once
// Drives the shell's commands through the real command table entries: a table
// with the groups registered, an application handle with an event bus, managed
// state and a small runtime, and calls answered through a reply handle.
#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/commands/app/app_commands.hpp"
#include "app/commands/changelog/changelog_commands.hpp"
#include "app/commands/external/external_commands.hpp"
#include "app/commands/folder/folder_commands.hpp"
#include "app/commands/sqlite/sqlite_commands.hpp"
#include "app/commands/log/log_commands.hpp"
#include "app/commands/notification/notification_commands.hpp"
#include "app/commands/offline/offline_commands.hpp"
#include "app/commands/task/task_commands.hpp"
#include "app/dispatch/command_table.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/framework/command_call.hpp"
#include "platform/runtime/runtime.hpp"

namespace larkspin::test {

// A sanitizer build runs many times slower (a download of the largest listing
// takes tens of seconds under the thread sanitizer), and a call that outlives its
// wait leaves its job reading state that the test goes on to change.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
inline constexpr std::chrono::seconds kAnswerBound{120};
#else
// Generous for a machine that runs the whole suite at once on every core: the
// largest listing's download took over 10 s there. A call only waits this long
// when something is wrong.
inline constexpr std::chrono::seconds kAnswerBound{30};
#endif

struct Answer {
    bool ok = false;
    std::string json;
    std::string thread;  // name of the thread that answered
};

class CommandHarness {
public:
    CommandHarness() {
        commands::register_log_commands(table);
        commands::register_sqlite_version_commands(table);
        commands::register_app_info_commands(table);
        commands::register_data_folder_commands(table);
        commands::register_external_url_commands(table);
        commands::register_changelog_commands(table);
        commands::register_offline_commands(table);
        commands::register_notification_commands(table);
        commands::register_task_commands(table);
        app->events = framework::EventBus::create();
        app->state = std::make_shared<framework::ManagedState>();
        app->runtime = std::make_shared<runtime::Runtime>(1, 1);
        events_sub = app->events->listen("", [this](const framework::Event& e) {
            std::lock_guard lock(mutex);
            events.push_back(e);
        });
    }
    // The program's orderly exit: the runtime's work, then every managed object,
    // so one held by a job left queued (a cycle back to the state) is let go too.
    ~CommandHarness() {
        app->runtime->shutdown();
        app->state->release_all();
    }

    // Hands the call of `name` to its command and returns at once; the future
    // holds the answer.
    std::future<Answer> start(const std::string& name, const std::string& args = "{}",
                              const std::string& window = "main") {
        auto promise = std::make_shared<std::promise<Answer>>();
        auto answered = promise->get_future();
        const auto* entry = table.find(name);
        if (entry == nullptr) {
            ADD_FAILURE() << "no command " << name;
            promise->set_value({});
            return answered;
        }
        framework::CommandCall call{name, args, app, framework::ReplyHandle([promise](framework::Reply reply) {
                                        char thread[32] = {};
                                        pthread_getname_np(pthread_self(), thread, sizeof thread);
                                        promise->set_value(Answer{reply.ok, std::move(reply.json), thread});
                                    }),
                                    window};
        entry->handler(std::move(call));
        return answered;
    }

    // Calls `name` with the JSON arguments, as made from `window`, and waits
    // (bounded) for its answer.
    Answer call(const std::string& name, const std::string& args = "{}", const std::string& window = "main") {
        auto answered = start(name, args, window);
        if (answered.wait_for(kAnswerBound) != std::future_status::ready) {
            ADD_FAILURE() << name << " did not answer";
            return {};
        }
        return answered.get();
    }

    std::vector<framework::Event> take_events() {
        std::lock_guard lock(mutex);
        return std::exchange(events, {});
    }

    dispatch::CommandTable table;
    std::shared_ptr<framework::AppHandle> app = std::make_shared<framework::AppHandle>();

private:
    std::mutex mutex;
    std::vector<framework::Event> events;
    framework::Subscription events_sub;
};

inline ::testing::AssertionResult Succeeds(const Answer& a, const std::string& json) {
    if (a.ok && a.json == json) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << (a.ok ? "answered " : "failed with ") << a.json << ", expected success "
                                         << json;
}

inline ::testing::AssertionResult Fails(const Answer& a, const std::string& json) {
    if (!a.ok && a.json == json) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << (a.ok ? "answered " : "failed with ") << a.json << ", expected failure "
                                         << json;
}

}  // namespace larkspin::test
