#pragma once
#include <memory>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::single_instance {
struct HandOver;
}

namespace larkspin::startup {

// Runs once on the main loop before any call is served: builds the application
// state and registers the shared objects that commands are injected with; last,
// hands the files or the playback that this launch (`own_launch`: its working
// directory and arguments) was given to the player.
tl::expected<void, AppError> setup(const std::shared_ptr<framework::AppHandle>& app,
                                   const single_instance::HandOver& own_launch);

}  // namespace larkspin::startup
