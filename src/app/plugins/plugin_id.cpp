#include "app/plugins/plugin_id.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>

namespace larkspin::plugins {

namespace {

bool is_plugin_id_char(char c) { return c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); }

// The first character of `id` from `at`, as a character literal writes it.
std::string plugin_id_char_literal(std::string_view id, std::size_t at) {
    const auto lead = static_cast<unsigned char>(id[at]);
    switch (lead) {
        case '\'': return "'\\''";
        case '\\': return "'\\\\'";
        case '\n': return "'\\n'";
        case '\r': return "'\\r'";
        case '\t': return "'\\t'";
        case '\0': return "'\\0'";
        default: break;
    }
    if (lead < 0x20 || lead == 0x7F) return fmt::format("'\\u{{{:x}}}'", lead);
    // A multi-byte character is shown whole.
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    length = std::min(length, id.size() - at);
    return "'" + std::string(id.substr(at, length)) + "'";
}

}  // namespace

tl::expected<void, AppError> validate_plugin_id(std::string_view id) {
    if (id.empty()) return tl::unexpected(AppError::other("plugin id is empty"));
    for (std::size_t at = 0; at < id.size(); ++at) {
        if (!is_plugin_id_char(id[at])) {
            return tl::unexpected(AppError::other(fmt::format("plugin id contains illegal character {} (allowed: [a-z0-9-])",
                                                              plugin_id_char_literal(id, at))));
        }
    }
    return {};
}

}  // namespace larkspin::plugins
