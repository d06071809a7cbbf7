#pragma once
// Addresses of files on network sources: "lsnet://" + source id + "/" + a path
// inside the source. Such paths are never looked up on the local disk.
#include <optional>
#include <string>
#include <string_view>

namespace larkspin::netlib_uri {

inline constexpr std::string_view kNetworkScheme = "lsnet://";

// At least 8 bytes and starting with exactly "lsnet://".
bool is_network_uri(std::string_view path);

// The same, and the bytes (a stored path, as raw bytes) are valid UTF-8. Never
// fails.
bool is_network_uri_bytes(std::string_view bytes) noexcept;

// True when the path is empty or every "/"-separated segment is non-empty, not "."
// or "..", and no backslash occurs: a path that cannot climb out of its source.
bool is_safe_path(std::string_view path);

struct Parsed {
    std::string_view source_id;
    std::string_view path;
};

// Splits an address into its source id (ASCII letters, digits and "-", non-empty)
// and the path after the "/" that follows it (empty without one: the source's
// root); the path must be safe. Slices of `text`; none for anything else.
std::optional<Parsed> parse(std::string_view text);

// "lsnet://" + id, then "/" + path when the path (its outer "/" removed) is not
// empty; none when the id or the path is not valid. The one maker of addresses.
std::optional<std::string> build(std::string_view source_id, std::string_view path);

// The display name of a registered network source, none when no source of that
// id is registered. The network library installs it; until then every source is
// unknown. Any thread.
using SourceNameLookup = std::optional<std::string> (*)(std::string_view source_id);
void set_source_name_lookup(SourceNameLookup lookup) noexcept;

// A stored location as the user reads it, appended to `out`. A network location
// names its source: the source's name (or "?" for a source that is not
// registered) followed by "/" and the path inside it (the name alone for the
// source's root). Every other location is shown as stored, with bytes that are
// not UTF-8 replaced by U+FFFD.
void append_display_path(std::string& out, std::string_view stored);
std::string display_path(std::string_view stored);

// The part of `path` before its last "/"; empty when it holds none.
std::string_view parent(std::string_view path);

}  // namespace larkspin::netlib_uri

namespace larkspin::netlib {

// The prefix test under the name the rest of the program routes track paths by.
using netlib_uri::is_network_uri;

}  // namespace larkspin::netlib
