#pragma once
#include <memory>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::startup {

// Runs once on the main loop before any call is served: builds the application
// state and registers the shared objects that commands are injected with.
tl::expected<void, AppError> setup(const std::shared_ptr<framework::AppHandle>& app);

}  // namespace larkspin::startup
