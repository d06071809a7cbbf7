#pragma once
// The rule a plug-in id obeys at the command boundary: not empty, only "a" to
// "z", "0" to "9" and "-". Every id that passes it is one plain path component.
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin::plugins {

// "plugin id is empty", or "plugin id contains illegal character 'F' (allowed:
// [a-z0-9-])" for the first character outside the rule. Pure.
tl::expected<void, AppError> validate_plugin_id(std::string_view id);

}  // namespace larkspin::plugins
