/*
 * Starts a thread that sets its name, fulfils a promise and then runs the body, while the creator
 * blocks on the matching future.
 */
#include "core/base/named_thread.hpp"

#include <future>
#include <string>
#include <utility>

#include "core/base/thread_name.hpp"

namespace larkspin::base {

std::thread spawn_named(std::string_view full_name, std::function<void()> body) {
    std::promise<void> named;
    auto named_done = named.get_future();
    std::thread thread([name = std::string(full_name), named = std::move(named), body = std::move(body)]() mutable {
        (void)base::set_current_thread_name(name);
        // Comes before body(), so the caller waits for the naming alone.
        named.set_value();
        body();
    });
    named_done.wait();
    return thread;
}

}  // namespace larkspin::base
