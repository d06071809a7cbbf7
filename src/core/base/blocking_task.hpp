#pragma once
// Work that a command hands off as one blocking task. Such a task either
// completes with the work's own answer or does not complete: an exception
// escaped it. Callers answer the second case with their own text, apart from
// the work's failures, so the two are never confused.
#include <exception>
#include <string>
#include <type_traits>

#include <tl/expected.hpp>

#include "core/base/exception_text.hpp"

namespace larkspin::base {

// What `work()` returns, or the text of what escaped it: what() of a
// std::exception, else "unknown exception". Runs on the caller's thread;
// throws nothing of its own.
template <class Work>
auto run_blocking_task(Work&& work) -> tl::expected<std::invoke_result_t<Work>, std::string> {
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Work>>) {
            work();
            return {};
        } else {
            return work();
        }
    } catch (...) {
        return tl::unexpected(exception_text(std::current_exception()));
    }
}

}  // namespace larkspin::base
