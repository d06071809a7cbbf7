#pragma once
// The answer of an output command whose device work broke off with an exception:
// an audio error naming the task, so the caller sees which step gave way.
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/base/blocking_task.hpp"
#include "core/base/error.hpp"

namespace larkspin::commands {

inline AppError output_task_failure(std::string_view task, const std::string& failure) {
    return AppError(CoreError(CoreError::Audio{std::string(task) + failure}));
}

// The device work's own answer (a tl::expected with a CoreError) as the
// command's, or, when it throws, the audio error naming `task`.
template <class Work>
auto run_output_task(std::string_view task, Work&& work)
    -> tl::expected<typename std::invoke_result_t<Work>::value_type, AppError> {
    auto done = base::run_blocking_task(std::forward<Work>(work));
    if (!done) return tl::unexpected(output_task_failure(task, done.error()));
    if (!*done) return tl::unexpected(AppError(std::move(done->error())));
    if constexpr (std::is_void_v<typename std::invoke_result_t<Work>::value_type>) {
        return {};
    } else {
        return std::move(**done);
    }
}

}  // namespace larkspin::commands
