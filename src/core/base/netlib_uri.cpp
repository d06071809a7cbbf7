#include "core/base/netlib_uri.hpp"

#include "core/base/utf8_valid.hpp"

namespace larkspin::netlib_uri {
namespace {

// No network source is configured, so none has a name to show.
constexpr std::string_view kUnknownSourceName = "?";

bool netlib_is_id_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

}  // namespace

bool is_network_uri(std::string_view path) { return path.size() >= kNetworkScheme.size() && path.starts_with(kNetworkScheme); }

bool is_network_uri_bytes(std::string_view bytes) noexcept { return is_network_uri(bytes) && base::is_valid_utf8(bytes); }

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
    const std::string_view rest = text.substr(kNetworkScheme.size());
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos || slash == 0) return std::nullopt;
    const std::string_view id = rest.substr(0, slash);
    for (char c : id) {
        if (!netlib_is_id_char(c)) return std::nullopt;
    }
    const std::string_view path = rest.substr(slash + 1);
    if (!is_safe_path(path)) return std::nullopt;
    return Parsed{id, path};
}

std::string_view parent(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
}

void append_display_path(std::string& out, std::string_view stored) {
    const auto parsed = parse(stored);
    if (!parsed) {
        out += stored;
        return;
    }
    out += kUnknownSourceName;
    if (!parsed->path.empty()) {
        out += '/';
        out += parsed->path;
    }
}

std::string display_path(std::string_view stored) {
    std::string shown;
    append_display_path(shown, stored);
    return shown;
}

}  // namespace larkspin::netlib_uri
