#pragma once
// One step of a lyrics command that may throw (a file read or write, a rehash):
// what it throws is that step's failure, answered with the step's own words,
// rather than a fault of the whole command.
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/base/exception_text.hpp"

namespace larkspin::lyrics {

// The result of `step` (a tl::expected with an AppError), or, when it throws,
// the error `prefix` followed by what it threw.
template <class Step>
auto thrown_as(std::string_view prefix, Step&& step) -> decltype(std::forward<Step>(step)()) {
    try {
        return std::forward<Step>(step)();
    } catch (...) {
        return tl::unexpected(AppError::other(std::string(prefix) + base::exception_text(std::current_exception())));
    }
}

}  // namespace larkspin::lyrics
