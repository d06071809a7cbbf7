#include <string>
#include <string_view>

#include "core/playback/stream/stream.hpp"
#include "core/text/fold.hpp"
#include "core/text/unicode_space.hpp"
#include "core/unicode/properties.hpp"

namespace larkspin::playback {

namespace {
constexpr std::size_t kMaxTagBytes = 512;

// The longest prefix of at most `limit` bytes that ends on a character boundary.
std::size_t boundary_at_most(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text.size();
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return end;
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }
}  // namespace

std::optional<std::string> clean_tag_value(std::string_view value) {
    std::string_view cut = value.substr(0, boundary_at_most(value, kMaxTagBytes));
    std::string replaced;
    replaced.reserve(cut.size());
    bool has_alnum = false;
    std::size_t at = 0;
    while (at < cut.size()) {
        const std::size_t start = at;
        // Invalid bytes read as U+FFFD, which is neither a control nor a letter, and
        // are kept as they are.
        const char32_t c = text::next_code_point(cut, at);
        if (is_control(c)) {
            replaced.push_back(' ');
            continue;
        }
        if (unicode::is_alphanumeric(c)) has_alnum = true;
        replaced.append(cut.substr(start, at - start));
    }
    if (!has_alnum) return std::nullopt;
    return std::string(text::trim_white_space(replaced));
}

}  // namespace larkspin::playback
