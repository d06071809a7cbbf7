/*
 * Recognises texts that start with kScheme and splits them into an id and a slash-separated path.
 * parse checks the scheme, then the id, then the path, and gives no result as soon as one of them
 * fails.
 */
#include "core/text/netlib_uri.hpp"

#include <unicode/utf8.h>

namespace larkspin::netlib_uri {
namespace {

bool netlib_is_valid_utf8(std::string_view bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = static_cast<std::int32_t>(bytes.size());
    std::int32_t i = 0;
    while (i < length) {
        UChar32 c = 0;
        // U8_NEXT moves i past the sequence and sets c negative when it is ill-formed.
        U8_NEXT(data, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

bool netlib_is_id_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

}  // namespace

bool is_network_uri(std::string_view path) { return path.size() >= kScheme.size() && path.starts_with(kScheme); }

bool is_network_uri_bytes(std::string_view bytes) { return is_network_uri(bytes) && netlib_is_valid_utf8(bytes); }

// An empty path passes, so a URI may end right after the slash behind its id. The segment test
// also turns down leading, trailing and doubled slashes: "a/b" passes, "/a", "a/" and "a//b" do
// not.
bool is_safe_path(std::string_view path) {
    if (path.empty()) return true;
    if (path.find('\\') != std::string_view::npos) return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        const std::string_view segment =
            path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

std::optional<Parsed> parse(std::string_view text) {
    if (!is_network_uri(text)) return std::nullopt;
    const std::string_view rest = text.substr(kScheme.size());
    const std::size_t slash = rest.find('/');
    // The slash after the id is required even when no path follows, and the id may not be empty.
    if (slash == std::string_view::npos || slash == 0) return std::nullopt;
    const std::string_view id = rest.substr(0, slash);
    for (char c : id) {
        if (!netlib_is_id_char(c)) return std::nullopt;
    }
    const std::string_view path = rest.substr(slash + 1);
    if (!is_safe_path(path)) return std::nullopt;
    return Parsed{id, path};
}

// "a/b/c" gives "a/b"; a path without a slash gives an empty view. The result points into the
// argument's text.
std::string_view parent(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
}

}  // namespace larkspin::netlib_uri
