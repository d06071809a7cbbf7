#pragma once
// A file step of the replacement that ended abnormally (it threw) rather than
// with its own answer: the caller reports it apart from the step's failures and
// decides what may still be undone.
#include <exception>
#include <string>
#include <type_traits>

#include <tl/expected.hpp>

#include "core/base/exception_text.hpp"

namespace larkspin::library::replace {

// What `step()` returns, or the text of what it threw.
template <class Step>
auto run_blocking_step(Step&& step) -> tl::expected<std::invoke_result_t<Step>, std::string> {
    try {
        return step();
    } catch (...) {
        return tl::unexpected(base::exception_text(std::current_exception()));
    }
}

}  // namespace larkspin::library::replace
