#include "core/base/program_stop.hpp"

namespace larkspin::base {
namespace {

// Never destroyed: threads that outlive the static objects may still ask.
std::stop_source& program_stop() {
    static auto* const source = new std::stop_source;
    return *source;
}

}  // namespace

void request_program_stop() noexcept { program_stop().request_stop(); }

bool program_stop_requested() noexcept { return program_stop().stop_requested(); }

std::stop_token program_stop_token() noexcept { return program_stop().get_token(); }

}  // namespace larkspin::base
