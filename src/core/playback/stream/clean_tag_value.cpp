#include <string>
#include <string_view>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/playback/stream/stream.hpp"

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

bool is_control(UChar32 c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }
}  // namespace

std::optional<std::string> clean_tag_value(std::string_view value) {
    std::string_view cut = value.substr(0, boundary_at_most(value, kMaxTagBytes));
    std::string replaced;
    replaced.reserve(cut.size());
    bool has_alnum = false;
    std::int32_t i = 0;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(cut.data());
    const auto length = static_cast<std::int32_t>(cut.size());
    while (i < length) {
        std::int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c >= 0 && is_control(c)) {
            replaced.push_back(' ');
            continue;
        }
        if (c >= 0 && u_isalnum(c)) has_alnum = true;
        replaced.append(cut.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    if (!has_alnum) return std::nullopt;
    // Trim Unicode white space at both ends.
    auto is_space_at = [&](std::int32_t pos, std::int32_t& next) {
        UChar32 c;
        next = pos;
        U8_NEXT(reinterpret_cast<const std::uint8_t*>(replaced.data()), next, static_cast<std::int32_t>(replaced.size()), c);
        return c >= 0 && u_isUWhiteSpace(c);
    };
    std::int32_t begin = 0, next = 0;
    const auto total = static_cast<std::int32_t>(replaced.size());
    while (begin < total && is_space_at(begin, next)) begin = next;
    std::int32_t end = total;
    while (end > begin) {
        std::int32_t prev = end;
        U8_BACK_1(reinterpret_cast<const std::uint8_t*>(replaced.data()), begin, prev);
        if (!is_space_at(prev, next)) break;
        end = prev;
    }
    return replaced.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

}  // namespace larkspin::playback
