/*
 * Scores how alike two titles are, from 0 to 1. text_similarity normalises both texts, splits them
 * into characters and turns their edit distance into a ratio. title_similarity runs it on the full
 * titles and, if stripping changes either one, again on the stripped pair. The strip functions
 * return views into their argument, so the caller's text must outlive the result.
 */
#include "core/enrichment/title_match.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/base/strings.hpp"
#include "core/base/utf8.hpp"
#include "core/text/name_match.hpp"
#include "core/text/unicode_space.hpp"
#include "core/unicode/case_map.hpp"

namespace larkspin::enrichment {
namespace {

// Both lists must stay in lower case. The suffixes are tried in this order, once each: "X - EP -
// Single" becomes "X", but "X - Single - EP" becomes "X - Single".
constexpr std::string_view kReleaseSuffixes[] = {" - single", " - ep"};
constexpr std::string_view kFeaturingMarkers[] = {"(feat.", "(feat ", "(ft.", "(with ",
                                                  "[feat.", "[feat ", "[ft.", " feat. "};

std::string_view trim_end(std::string_view text) {
    return text.substr(0, text.size() - text::white_space_length_before(text, text.size()));
}

// The suffixes are ASCII, and no other character lower-cases into ASCII letters
// of theirs, so a byte comparison of the tail is the lower-cased comparison.
bool ends_with_folded(std::string_view text, std::string_view suffix) {
    // A text equal to the suffix is refused too, so stripping has something left to keep.
    if (text.size() <= suffix.size()) return false;
    return base::equals_lower_ascii(text.substr(text.size() - suffix.size()), suffix);
}

std::vector<std::string_view> characters(std::string_view text) {
    std::vector<std::string_view> out;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t n = base::utf8_sequence_length(p + at, end);
        // A zero length still advances one byte; without this the loop would never end.
        if (n == 0) n = 1;
        out.push_back(text.substr(at, n));
        at += n;
    }
    return out;
}

// Two rows of the table at a time.
std::size_t levenshtein(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
    std::vector<std::size_t> previous(b.size() + 1), current(b.size() + 1);
    // Row zero: turning an empty text into the first j characters takes j insertions.
    for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
        }
        // After the swap the finished row is in previous, which is why the result is read there.
        // It also holds when a is empty, giving b.size(). For "cat" and "cart" it ends at 1.
        std::swap(previous, current);
    }
    return previous[b.size()];
}

}  // namespace

namespace matching {

std::string_view strip_release_suffix(std::string_view title) {
    title = text::trim_white_space(title);
    // The bracket cut comes before the suffixes, so "Song - Single (Live)" first becomes "Song -
    // Single" and then "Song". A title that opens with a bracket is left uncut here.
    if (const auto bracket = title.find_first_of("(["); bracket != std::string_view::npos) {
        const std::string_view before = trim_end(title.substr(0, bracket));
        if (!before.empty()) title = before;
    }
    for (const auto suffix : kReleaseSuffixes) {
        if (ends_with_folded(title, suffix)) title = trim_end(title.substr(0, title.size() - suffix.size()));
    }
    return title;
}

std::string_view strip_featuring(std::string_view title) {
    const std::string lowered = unicode::to_lower(title);
    // The marker offset is found in the lowered copy but applied to the original. If lower-casing
    // changed the byte length, offsets may no longer line up, so the title is only trimmed.
    if (lowered.size() != title.size()) return text::trim_white_space(title);
    std::size_t first = std::string::npos;
    // npos is the largest size_t, so a marker that is absent never wins the minimum.
    for (const auto marker : kFeaturingMarkers) first = std::min(first, lowered.find(marker));
    if (first != std::string::npos) {
        const std::string_view before = trim_end(title.substr(0, first));
        if (!before.empty()) return before;
    }
    return text::trim_white_space(title);
}

double title_similarity(std::string_view a, std::string_view b) {
    const double whole = album_match::text_similarity(a, b);
    const std::string_view stripped_a = strip_release_suffix(a);
    const std::string_view stripped_b = strip_release_suffix(b);
    if (stripped_a == a && stripped_b == b) return whole;
    const double stripped = album_match::text_similarity(stripped_a, stripped_b);
    return std::isnan(stripped) ? whole : std::max(whole, stripped);
}

}  // namespace matching

namespace album_match {

double text_similarity(std::string_view a, std::string_view b) {
    const std::string left = name_match::normalize_name(a);
    const std::string right = name_match::normalize_name(b);
    // Must precede the equality test: two empty forms would otherwise compare equal and score 1.0.
    // It also keeps the divisor below above zero. With forms "cat" and "cart" the result is 1 -
    // 1/4 = 0.75.
    if (left.empty() || right.empty()) return 0.5;
    if (left == right) return 1.0;
    const auto chars_a = characters(left);
    const auto chars_b = characters(right);
    const double longer = double(std::max(chars_a.size(), chars_b.size()));
    return std::clamp(1.0 - double(levenshtein(chars_a, chars_b)) / longer, 0.0, 1.0);
}

}  // namespace album_match
}  // namespace larkspin::enrichment
