#pragma once
#include <cstddef>
#include <functional>
#include <string_view>

namespace larkspin::startup {

// The compiled-in context is large and built by deeply nested code, so it is built
// on a thread of its own with an 8 MiB stack.
inline constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

// Runs `job` on a new thread named `name` with `stack_bytes` of stack and waits for
// it. Returns false when the thread cannot be created; an exception thrown by
// `job` is rethrown on the caller's thread.
bool run_on_thread_with_stack(std::string_view name, std::size_t stack_bytes, const std::function<void()>& job);

}  // namespace larkspin::startup
