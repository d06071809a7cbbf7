/*
 * Splits, builds and displays network addresses. parse() and build() apply the same checks,
 * is_source_id() and is_safe_path(), so parse() accepts whatever build() returns.
 * append_display_path() parses a stored location and asks an installed function for the source's
 * name. The pointer to that function is the only mutable state here.
 */
#include "core/base/netlib_uri.hpp"

#include <atomic>

#include "core/base/utf8_lossy.hpp"
#include "core/base/utf8_valid.hpp"

namespace larkspin::netlib_uri {
namespace {

// Shown for a source that is not registered (removed, or not loaded yet).
constexpr std::string_view kUnknownSourceName = "?";

std::atomic<SourceNameLookup> source_name_lookup{nullptr};

bool netlib_is_id_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

bool is_source_id(std::string_view id) {
    if (id.empty()) return false;
    for (char c : id)
        if (!netlib_is_id_char(c)) return false;
    return true;
}

}  // namespace

bool is_network_uri(std::string_view path) { return path.size() >= kNetworkScheme.size() && path.starts_with(kNetworkScheme); }

bool is_network_uri_bytes(std::string_view bytes) noexcept { return is_network_uri(bytes) && base::is_valid_utf8(bytes); }

// Segments are compared whole, so "a/..b" passes while "a/../b" fails. A leading, trailing or
// doubled "/" produces an empty segment and fails too.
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
    // Without a "/" the whole rest is the id: the root of the source.
    const std::string_view id = rest.substr(0, slash);
    if (!is_source_id(id)) return std::nullopt;
    const std::string_view path = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    if (!is_safe_path(path)) return std::nullopt;
    return Parsed{id, path};
}

std::optional<std::string> build(std::string_view source_id, std::string_view path) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    // Checked after the trimming, so "/a/b/" is accepted as "a/b" and "///" as the source's root,
    // but a doubled "/" inside the path is still refused.
    if (!is_source_id(source_id) || !is_safe_path(path)) return std::nullopt;
    std::string uri;
    uri.reserve(kNetworkScheme.size() + source_id.size() + 1 + path.size());
    uri.append(kNetworkScheme).append(source_id);
    if (!path.empty()) uri.append("/").append(path);
    return uri;
}

std::string_view parent(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
}

void set_source_name_lookup(SourceNameLookup lookup) noexcept {
    // The release store pairs with the acquire load in append_display_path(): a thread that sees
    // the pointer also sees everything written before it was installed.
    source_name_lookup.store(lookup, std::memory_order_release);
}

void append_display_path(std::string& out, std::string_view stored) {
    // Stored bytes that are not UTF-8 are shown with replacement characters.
    std::string lossy;
    if (!base::is_valid_utf8(stored)) {
        // `stored` now views `lossy`, and the parsed parts view it in turn, so `lossy` is declared
        // outside this block to live until the end of the function.
        lossy = base::utf8_lossy(stored);
        stored = lossy;
    }
    const auto parsed = parse(stored);
    // Also taken by text that has the network prefix but a bad id or path: it is shown whole.
    if (!parsed) {
        out += stored;
        return;
    }
    const SourceNameLookup lookup = source_name_lookup.load(std::memory_order_acquire);
    const auto name = lookup != nullptr ? lookup(parsed->source_id) : std::nullopt;
    if (name)
        out += *name;
    else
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
