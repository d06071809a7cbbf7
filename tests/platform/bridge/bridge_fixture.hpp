/*
 * Gives bridge tests a server to talk to and control over how commands end. BridgeTest starts a
 * BridgeHarness with the handler of StubCommands and sends real HTTP requests to it, adding the
 * token. A call travels from the test through the server into StubCommands::invoke, which answers
 * it, drops it or passes its reply handle back to the test through a future. EventRecorder
 * collects bus events under a lock so that the test thread can wait for one by name.
 */
#pragma once
// The bridge test fixture: a running bridge with a stand-in dispatcher, and a
// recorder of what the event bus carries.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <optional>

#include "bridge_harness.hpp"
#include "http_client.hpp"
#include "platform/framework/command_call.hpp"

namespace larkspin::test {

// Records what the bus carries, for waiting on an event with a bound.
class EventRecorder {
public:
    explicit EventRecorder(framework::EventBus& bus)
        : subscription_(bus.listen("", [this](const framework::Event& e) {
              std::lock_guard lock(mutex_);
              events_.push_back(e);
              cv_.notify_all();
          })) {}

    // Searches everything recorded so far, so an event that arrived before the call counts as
    // well. Returns the first with that name, or an empty optional once kTimeout has passed.
    std::optional<framework::Event> wait_for(const std::string& name) {
        std::unique_lock lock(mutex_);
        std::optional<framework::Event> found;
        cv_.wait_for(lock, kTimeout, [&] {
            for (const auto& e : events_)
                if (e.name == name) return (found = e), true;
            return false;
        });
        return found;
    }

    // Looks at the present state without waiting; false may just mean that the event has not
    // arrived yet.
    bool seen(const std::string& name) {
        std::lock_guard lock(mutex_);
        for (const auto& e : events_)
            if (e.name == name) return true;
        return false;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<framework::Event> events_;
    // Declared last, so that it is created after, and destroyed before, the mutex, condition
    // variable and list its callback uses.
    framework::Subscription subscription_;
};

// The stand-in dispatcher: a few commands with known behaviour. Runs on the main
// loop thread like the real one.
class StubCommands {
public:
    // The handler captures this, so the object has to outlive whatever still calls it.
    framework::InvokeHandler handler() {
        return [this](framework::CommandCall&& call) { return invoke(std::move(call)); };
    }

    // Calls to "hold" park their reply handle here until the test answers or drops it.
    std::future<framework::ReplyHandle> next_held() {
        // Ask for the slot before sending the "hold" request, since a held call that finds no free
        // slot fails the test. Slots are filled in the order they were asked for.
        std::lock_guard lock(mutex_);
        return held_.emplace_back().get_future();
    }

    std::vector<std::string> names() {
        std::lock_guard lock(mutex_);
        return names_;
    }

private:
    bool invoke(framework::CommandCall&& call) {
        {
            // The lock ends with this block because the "hold" branch takes the same mutex again,
            // and std::mutex is not recursive.
            std::lock_guard lock(mutex_);
            names_.push_back(call.name);
        }
        const auto& name = call.name;
        if (name == "echo") {
            // std::get throws when the payload is a raw body, so "echo" is meant for JSON calls.
            call.reply.succeed(std::get<std::string>(call.payload));
        } else if (name == "raw_len") {
            const auto* raw = std::get_if<framework::RawBody>(&call.payload);
            call.reply.succeed(raw ? std::to_string(raw->bytes.size()) : "\"not raw\"");
        } else if (name == "whoami") {
            call.reply.succeed("\"" + call.window + "\"");
        } else if (name == "fail") {
            call.reply.fail("\"it failed\"");
        } else if (name == "fail_coded") {
            call.reply.fail(R"({"code":"E_BUSY","message":"busy"})");
        } else if (name == "nothing") {
            call.reply.succeed("");
        } else if (name == "drop") {
            auto dropped = std::move(call);  // released unanswered while invoke runs
        } else if (name == "hold") {
            std::lock_guard lock(mutex_);
            for (auto& p : held_) {
                if (!p.second) {
                    // A promise can be fulfilled once, so the slot is marked as taken and the next
                    // held call goes on to the following one.
                    p.second = true;
                    p.first.set_value(std::move(call.reply));
                    return true;
                }
            }
            ADD_FAILURE() << "nobody waits for a held call";
        } else {
            // false means the command is unknown, which the bridge turns into a 404.
            return false;
        }
        return true;
    }

    std::mutex mutex_;
    std::vector<std::string> names_;
    // The flag tells whether a held call has already taken this slot.
    struct Slot : std::pair<std::promise<framework::ReplyHandle>, bool> {
        std::future<framework::ReplyHandle> get_future() { return first.get_future(); }
    };
    std::deque<Slot> held_;
};

class BridgeTest : public ::testing::Test {
protected:
    BridgeTest() : harness_(stub_.handler()) {}

    Headers auth(Headers extra = {}) {
        extra.emplace_back("X-Larkspin-Token", harness_.token());
        return extra;
    }

    HttpResult call(const std::string& target, const std::string& body, Headers headers = {},
                    const std::string& type = "application/json") {
        // An empty type sends no Content-Type header at all, which is a case of its own for the
        // bridge.
        if (!type.empty()) headers.emplace_back("Content-Type", type);
        return fetch(port(), http::verb::post, target, auth(headers), body);
    }

    std::uint16_t port() const { return harness_.port(); }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port()); }

    // Has to stand before harness_: the constructor takes the handler from it, and the harness,
    // which calls that handler, is destroyed first.
    StubCommands stub_;
    BridgeHarness harness_;
};

}  // namespace larkspin::test
