#pragma once
// Starting a thread that carries its name from the moment the caller goes on:
// the new thread names itself first and the caller waits for that, so nothing
// the caller starts afterwards can see it under its creator's name.
#include <functional>
#include <string_view>
#include <thread>

namespace larkspin::base {

// Throws std::system_error when the thread cannot be started.
std::thread spawn_named(std::string_view full_name, std::function<void()> body);

}  // namespace larkspin::base
