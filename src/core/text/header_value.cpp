/*
 * Scans a block line by line for one header and returns a copy of its trimmed value, so the result
 * does not depend on the input's lifetime.
 */
#include "core/text/header_value.hpp"

#include "core/base/strings.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::text {

std::optional<std::string> header_value(std::string_view text, std::string_view name) {
    while (!text.empty()) {
        const auto feed = text.find('\n');
        std::string_view line = text.substr(0, feed);
        // The rest is cut off before any test, so skipping a line still makes progress.
        text = feed == std::string_view::npos ? std::string_view() : text.substr(feed + 1);
        if (feed != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Only the first colon splits, so a value may contain more.
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        if (base::equals_ignore_ascii_case(trim_white_space(line.substr(0, colon)), name)) {
            return std::string(trim_white_space(line.substr(colon + 1)));
        }
    }
    return std::nullopt;
}

}  // namespace larkspin::text
