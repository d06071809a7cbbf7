#pragma once
// The answer of an output command whose device work broke off with an exception:
// an audio error naming the task, so the caller sees which step gave way.
#include <exception>
#include <string>
#include <string_view>

#include "app/base/error.hpp"
#include "core/base/error.hpp"

namespace larkspin::commands {

inline AppError output_task_failure(std::string_view task, const std::exception& failure) {
    return AppError(CoreError(CoreError::Audio{std::string(task) + failure.what()}));
}

}  // namespace larkspin::commands
