/*
 * Turns raw tag texts and bytes into album artist, key, compilation flag and rating. Texts are
 * trimmed first, with blank ones counted as absent, and numbers go through one strict parser that
 * refuses trailing characters and overflow. Ratings in several notations are brought to one scale
 * of 1 to 255, where none means unrated.
 */
#include "core/scanner/extract/fields.hpp"

#include <algorithm>
#include <limits>

#include "core/base/strings.hpp"
#include "core/canonical/names.hpp"

namespace larkspin::scanner::extract {
namespace {

std::optional<std::string> fields_trimmed_text(const Tag& tag, ItemField field) {
    auto text = tag.text(field);
    if (!text) return std::nullopt;
    std::string_view trimmed = canonical::trim(*text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

// Digits only after an optional sign; none on overflow or anything else.
template <typename Int>
std::optional<Int> fields_parse_integer(std::string_view text, bool allow_minus) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || (allow_minus && text.front() == '-'))) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    using Wide = unsigned long long;
    // A negative number may be one larger in size than a positive one, so that the type's lowest
    // value can be read.
    const Wide limit = negative ? Wide(std::numeric_limits<Int>::max()) + 1 : Wide(std::numeric_limits<Int>::max());
    Wide value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<Wide>(c - '0');
        // Tested before multiplying, so the value never passes the limit. For 16 bits, 6553
        // followed by 5 is accepted as 65535, but followed by 6 it is refused, as (65535 - 6) / 10
        // is 6552.
        if (value > (limit - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    // One is taken off before negating and again after, because the size of the lowest 64-bit
    // value does not fit a positive long long.
    if (negative) return value == 0 ? Int(0) : static_cast<Int>(-static_cast<long long>(value - 1) - 1);
    return static_cast<Int>(value);
}

// The rating is the byte after the first NUL, which ends the frame's leading text: bytes 'x', 0,
// 196 give 196. A missing NUL, nothing after it or a rating of 0 gives none.
std::optional<std::uint8_t> fields_binary_popm(const ItemBinary& value) {
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != 0) continue;
        if (i + 1 >= value.size() || value[i + 1] == 0) return std::nullopt;
        return value[i + 1];
    }
    return std::nullopt;
}

// "something|stars|count", as some players write the rating.
std::optional<std::uint8_t> fields_star_triple(std::string_view text) {
    const auto first = text.find('|');
    if (first == std::string_view::npos) return std::nullopt;
    const auto second = text.find('|', first + 1);
    if (second == std::string_view::npos || text.find('|', second + 1) != std::string_view::npos) return std::nullopt;
    const std::string_view count = canonical::trim(text.substr(second + 1));
    // The count must be a number for the text to pass as a triple, but its value is not used.
    if (count.empty() || !fields_parse_integer<std::uint64_t>(count, false)) return std::nullopt;
    auto stars = fields_parse_integer<std::uint16_t>(canonical::trim(text.substr(first + 1, second - first - 1)), false);
    if (!stars || *stars < 1 || *stars > 5) return std::nullopt;
    // Five stars fill the scale: "x|4|12" gives 204 and "x|5|12" gives 255.
    return static_cast<std::uint8_t>(*stars * 51);
}

}  // namespace

std::optional<std::string> album_artist_text(const Tag& tag) { return fields_trimmed_text(tag, ItemField::AlbumArtist); }

std::optional<std::string> initial_key(const Tag& tag) { return fields_trimmed_text(tag, ItemField::InitialKey); }

bool is_compilation(const Tag& tag) {
    auto value = fields_trimmed_text(tag, ItemField::FlagCompilation);
    if (!value) return false;
    if (base::to_lower_ascii(*value) == "true") return true;
    auto number = fields_parse_integer<std::int64_t>(*value, true);
    return number && *number != 0;
}

std::optional<std::uint8_t> rating_from_number(std::string_view text) {
    auto number = fields_parse_integer<std::uint16_t>(text, false);
    if (!number || *number == 0) return std::nullopt;
    if (*number <= 5) return static_cast<std::uint8_t>(*number * 51);
    const unsigned percent = std::min<unsigned>(*number, 100);
    // Adding 50 rounds to the nearest step: 50 gives 12800 / 100 = 128, and 6 gives 15. Anything
    // above 100, such as 250, counts as 100 and gives 255.
    return static_cast<std::uint8_t>((percent * 255 + 50) / 100);
}

std::optional<std::uint8_t> tag_rating(const Tag& tag) {
    if (tag.kind == TagKind::Id3v2) {
        const TagItem* popm = tag.first(ItemField::Popularimeter);
        if (popm != nullptr) {
            // A binary item settles the matter even when it holds no rating; only a missing or
            // non-binary one goes on to the text forms.
            if (const auto* binary = std::get_if<ItemBinary>(&popm->value)) return fields_binary_popm(*binary);
        }
    }
    auto text = fields_trimmed_text(tag, ItemField::Popularimeter);
    if (!text) return std::nullopt;
    // The triple is tried first; a text with bars in it is never a plain number.
    std::optional<std::uint8_t> rating = fields_star_triple(*text);
    if (!rating) rating = rating_from_number(*text);
    if (rating && *rating == 0) return std::nullopt;
    return rating;
}

}  // namespace larkspin::scanner::extract
