#pragma once
// The process's spine: start-up in a fixed order on the main thread, then the
// main event loop until an orderly exit.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace larkspin::startup {

// Why the interface starts in safe mode.
enum class SkinRecoveryReason : std::uint8_t { None = 0, Manual = 1 };

std::string_view skin_recovery_name(SkinRecoveryReason reason);

// An argument counts only when it equals the flag exactly; its position does not matter.
bool has_flag(std::span<const std::string> args, std::string_view flag);

// The query parameters of the main window's start page, in their fixed order.
std::vector<std::string> start_page_parameters(SkinRecoveryReason reason, bool software_renderer);

// Runs the program (`program` is how it was started, argv[0]; `args` the
// arguments after it); returns the process exit status.
int run(std::string program, std::vector<std::string> args);

}  // namespace larkspin::startup
