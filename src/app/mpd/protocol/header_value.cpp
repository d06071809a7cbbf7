/*
 * Looks up one header in a block of text, line by line, and returns the trimmed value of the first
 * line whose name matches, ignoring ASCII case.
 */
#include "app/mpd/protocol/header_value.hpp"

#include "core/text/unicode_space.hpp"

namespace larkspin::mpd::protocol {

namespace {

bool header_name_matches(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> header_value(std::string_view text, std::string_view name) {
    while (!text.empty()) {
        const auto feed = text.find('\n');
        std::string_view line = text.substr(0, feed);
        // The last line may lack a line feed; npos + 1 would wrap to 0 and scan the same text
        // again without end.
        text = feed == std::string_view::npos ? std::string_view() : text.substr(feed + 1);
        if (feed != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Only the first colon splits, so "a: b:c" has the value "b:c".
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        if (header_name_matches(text::trim_white_space(line.substr(0, colon)), name)) {
            return std::string(text::trim_white_space(line.substr(colon + 1)));
        }
    }
    return std::nullopt;
}

}  // namespace larkspin::mpd::protocol
