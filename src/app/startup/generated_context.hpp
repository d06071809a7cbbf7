#pragma once
// The compiled-in application context, built before anything else of the program
// exists: on a thread of its own with an 8 MiB stack, since it is built by deeply
// nested code.
#include <functional>
#include <memory>
#include <string>

#include <tl/expected.hpp>

namespace larkspin::framework {
struct AppContext;
}

namespace larkspin::startup {

// The exit status of a start-up that cannot go on, as of an uncaught fault.
inline constexpr int kFaultStatus = 101;

using ContextBuilder = std::function<tl::expected<std::shared_ptr<framework::AppContext>, std::string>()>;

// Runs `build` on that thread and waits for it. A thread that cannot be created, a
// build that refuses and a build that throws each end the process with status 101
// after one line on standard error that says which of them happened. Main thread,
// before logging exists.
std::shared_ptr<framework::AppContext> build_generated_context(const ContextBuilder& build);

}  // namespace larkspin::startup
