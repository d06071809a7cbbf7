#pragma once
// Small request rules of the bridge, kept apart from the socket code.
#include <optional>
#include <string>
#include <string_view>

namespace larkspin::bridge {

// The value of cookie `name` in a "Cookie" header, if present.
std::optional<std::string_view> cookie_value(std::string_view header, std::string_view name);

// "application/json; charset=utf-8" -> "application/json".
std::string media_type(std::string_view content_type);

// The percent-decoded value of `name` in a query string ("a=1&b=2").
std::optional<std::string> query_param(std::string_view query, std::string_view name);

// Where the token bootstrap may send the browser: a path on this origin
// ("/x", not "//x" nor "/\x"), printable ASCII only; anything else gives "/index.html".
std::string safe_redirect_target(const std::optional<std::string>& next);

// Event names: non-empty, letters, digits, "-", "/", ":" and "_".
bool valid_event_name(std::string_view name);

// A JSON string literal for `text` (invalid UTF-8 replaced).
std::string json_string(std::string_view text);

}  // namespace larkspin::bridge
