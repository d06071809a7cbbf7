/*
 * Small string rules for the bridge's requests, free of sockets and of state kept between calls.
 * The cookie and query parsers walk a shrinking view and stop at the first name that matches, so a
 * repeated name is decided by its first occurrence.
 */
#include "platform/bridge/http_rules.hpp"

#include "core/base/strings.hpp"
#include "core/text/percent.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::bridge {

std::optional<std::string_view> cookie_value(std::string_view header, std::string_view name) {
    while (!header.empty()) {
        const auto semi = header.find(';');
        const auto pair = base::trim_blanks(header.substr(0, semi));
        const auto eq = pair.find('=');
        if (eq != std::string_view::npos && base::trim_blanks(pair.substr(0, eq)) == name) {
            auto value = base::trim_blanks(pair.substr(eq + 1));
            // Quotes come off only as a pair: "ab" in quotes gives ab, while a lone quote
            // character fails the size check and stays as it is.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
            return value;
        }
        if (semi == std::string_view::npos) break;
        header.remove_prefix(semi + 1);
    }
    return std::nullopt;
}

std::string media_type(std::string_view content_type) {
    return base::to_lower_ascii(base::trim_blanks(content_type.substr(0, content_type.find(';'))));
}

std::optional<std::string> query_param(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        const auto amp = query.find('&');
        const auto pair = query.substr(0, amp);
        const auto eq = pair.find('=');
        if (pair.substr(0, eq) == name) {
            // A bare name, as in "token&a=1", counts as present with an empty value; nullopt would
            // tell the caller it is absent.
            if (eq == std::string_view::npos) return std::string();
            return text::percent_decode_strict(pair.substr(eq + 1));
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

std::string safe_redirect_target(const std::optional<std::string>& next) {
    static const std::string kDefault = "/index.html";
    if (!next || next->empty() || next->front() != '/') return kDefault;
    if (next->size() > 1 && ((*next)[1] == '/' || (*next)[1] == '\\')) return kDefault;
    // The result goes into a Location header, so spaces, line breaks and control bytes must not
    // pass. Reading bytes as unsigned puts those above 0x7f over the upper limit instead of below
    // zero.
    for (unsigned char c : *next)
        if (c < 0x21 || c > 0x7e || c == '\\') return kDefault;
    return *next;
}

bool valid_event_name(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '/' || c == ':' || c == '_';
        if (!ok) return false;
    }
    return true;
}

std::string json_string(std::string_view text) {
    return wire::to_json(text);
}

}  // namespace larkspin::bridge
