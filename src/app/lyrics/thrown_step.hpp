#pragma once
// One step of a lyrics command that may throw (a file read or write, a rehash):
// what it throws is that step's failure, answered with the step's own words,
// rather than a fault of the whole command.
#include <string>
#include <string_view>
#include <utility>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/base/blocking_task.hpp"

namespace larkspin::lyrics {

// The result of `step` (a tl::expected with an AppError), or, when it throws,
// the error `prefix` followed by what it threw.
template <class Step>
auto thrown_as(std::string_view prefix, Step&& step) -> decltype(std::forward<Step>(step)()) {
    auto done = base::run_blocking_task(std::forward<Step>(step));
    if (!done) return tl::unexpected(AppError::other(std::string(prefix) + done.error()));
    return std::move(*done);
}

}  // namespace larkspin::lyrics
