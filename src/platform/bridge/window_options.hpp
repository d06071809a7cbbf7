#pragma once
// The window a page asks for with "plugin:webview|create_webview_window": its
// options, read into the configuration a window record is made from. Pure.
#include <string>

#include <tl/expected.hpp>

#include "core/wire/value.hpp"
#include "platform/context/window_config.hpp"

namespace larkspin::bridge {

// `args` holds "options" (or is the options itself): "label" (required), "url"
// (an interface page, e.g. "index.html?mini=1"; default "index.html"),
// "title", "width", "height", "x", "y", "minWidth", "minHeight", "center",
// "resizable", "decorations", "alwaysOnTop", "skipTaskbar", "transparent",
// "visible", "focus". A page outside the interface (an address with a scheme,
// or one that leaves the interface's folder) is refused.
tl::expected<context::WindowConfig, std::string> window_config_from_options(const wire::Value& args);

}  // namespace larkspin::bridge
