/*
 * Cuts text into views: at a separator with every piece kept, or into lines that are kept as they
 * are or trimmed with blanks dropped. The results own no characters, so the text passed in must
 * outlive them. Each function works from its arguments alone.
 */
#include "core/text/trimmed_lines.hpp"

#include <algorithm>

#include "core/text/unicode_space.hpp"

namespace larkspin::text {

std::string_view skip_byte_order_marks(std::string_view text) noexcept {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    while (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    return text;
}

std::vector<std::string_view> split_on(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    for (std::size_t from = 0;;) {
        const std::size_t at = text.find(separator, from);
        if (at == std::string_view::npos) {
            pieces.push_back(text.substr(from));
            return pieces;
        }
        pieces.push_back(text.substr(from, at - from));
        from = at + 1;
    }
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    for_each_line(text, [&](std::string_view line) { lines.push_back(line); });
    return lines;
}

std::vector<std::string_view> trimmed_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t from = 0;
    while (from <= text.size()) {
        // find gives npos when no line feed is left, and min turns that into the text's end; from
        // then becomes size + 1 and the loop stops.
        const std::size_t end = std::min(text.find('\n', from), text.size());
        const std::string_view line = trim_white_space(text.substr(from, end - from));
        if (!line.empty()) lines.push_back(line);
        from = end + 1;
    }
    return lines;
}

}  // namespace larkspin::text
