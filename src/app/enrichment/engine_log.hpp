#pragma once
// The log target of every record the enrichment engine writes.
#include <string_view>

namespace larkspin::enrichment::engine {

inline constexpr std::string_view kEngineLogTarget = "larkspin_lib::commands::enrichment::engine";

}  // namespace larkspin::enrichment::engine
