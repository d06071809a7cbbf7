#pragma once
// The check that a user-interface plug-in's view descriptor is one well-formed
// JSON value before its text is handed to the interface unchanged, so that a
// faulty plug-in gives an error that names it instead of an answer the
// interface cannot parse.
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin::plugins_ui {

// Success when `descriptor` holds exactly one JSON value (white space around it
// allowed, nesting at most 127 levels, valid UTF-8 inside strings). Otherwise
// "plugin <id>: invalid view descriptor: <fault> at line <l> column <c>".
// Pure: no I/O, no shared state; nothing of the value is kept.
tl::expected<void, AppError> parse_view_descriptor(std::string_view plugin_id, std::string_view descriptor);

}  // namespace larkspin::plugins_ui
