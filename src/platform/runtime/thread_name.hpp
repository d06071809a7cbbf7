#pragma once
#include <string_view>

namespace larkspin::runtime {

// Names the calling thread. Linux keeps at most 15 characters, so longer names are
// cut there; logs carry the full name.
void set_current_thread_name(std::string_view name);

}  // namespace larkspin::runtime
