/*
 * Finds the rating in ID3v2 popularimeter frames or MP4 atoms and answers in three ways: no such
 * frame or atom, one present without a usable rating, or a rating. Both readers keep the first two
 * apart, because only the first lets the generic rating field count. Each also ranks its sources,
 * so the first one in the tag need not win.
 */
#include "core/scanner/extra_tags/ratings.hpp"

#include <algorithm>
#include <optional>
#include <variant>

#include "core/base/strings.hpp"
#include "core/canonical/names.hpp"
#include "core/scanner/extract/fields.hpp"

namespace larkspin::scanner::extra_tags {

namespace {

constexpr std::string_view kPopmFrameKey = "POPM";
constexpr std::string_view kRateAtomKey = "rate";
constexpr std::string_view kFreeformPrefix = "----:";

bool extra_tags_is_freeform_rating(std::string_view key) {
    if (!key.starts_with(kFreeformPrefix)) return false;
    const auto name_at = key.find(':', kFreeformPrefix.size());
    // The name is all that follows the second colon: "----:mean:Rating" matches,
    // "----:mean:rating:x" does not.
    return name_at != std::string_view::npos && base::equals_lower_ascii(key.substr(name_at + 1), "rating");
}

struct ExtraTagsPopm {
    bool has_email = false;
    std::uint8_t rating = 0;
};

// E-mail, a zero byte, the rating byte (and a play counter). None when the frame
// has no zero byte or nothing after it.
std::optional<ExtraTagsPopm> extra_tags_popm_of(const TagItem& item) {
    const auto* bytes = std::get_if<ItemBinary>(&item.value);
    if (bytes == nullptr) return std::nullopt;
    const auto nul = std::find(bytes->begin(), bytes->end(), std::uint8_t{0});
    // The second test guards the read of the byte after the zero.
    if (nul == bytes->end() || nul + 1 == bytes->end()) return std::nullopt;
    // A zero as the very first byte means an empty e-mail. The bytes 0, 128 give no e-mail and
    // rating 128; "a@b", 0, 196 gives an e-mail and rating 196.
    return ExtraTagsPopm{nul != bytes->begin(), *(nul + 1)};
}

}  // namespace

bool is_rating_atom(std::string_view atom_key) { return atom_key == kRateAtomKey || extra_tags_is_freeform_rating(atom_key); }

FormatRating id3v2_rating(const Tag* id3v2) {
    if (id3v2 == nullptr) return FormatRating::not_applicable();
    bool any_frame = false;
    std::optional<std::uint8_t> any_rating;
    for (const auto& item : id3v2->items) {
        if (item.key != kPopmFrameKey) continue;
        // Set before the frame is parsed, so a malformed or zero-rated frame still leads to none
        // found rather than not applicable.
        any_frame = true;
        const auto popm = extra_tags_popm_of(item);
        if (!popm || popm->rating == 0) continue;
        if (!popm->has_email) return FormatRating::rated(popm->rating);
        // The loop goes on after this, since a later frame without an e-mail takes precedence:
        // "a@b" with 196 followed by an empty e-mail with 128 answers 128.
        if (!any_rating) any_rating = popm->rating;
    }
    if (!any_frame) return FormatRating::not_applicable();
    return any_rating ? FormatRating::rated(*any_rating) : FormatRating::none_found();
}

FormatRating mp4_rating(const Tag* ilst) {
    if (ilst == nullptr) return FormatRating::not_applicable();
    const TagItem* chosen = nullptr;
    for (const auto& item : ilst->items) {
        if (extra_tags_is_freeform_rating(item.key)) {
            chosen = &item;
            break;
        }
        // Remembers the first "rate" atom but keeps looking, as a freeform rating further on
        // replaces it.
        if (chosen == nullptr && item.key == kRateAtomKey) chosen = &item;
    }
    if (chosen == nullptr) return FormatRating::not_applicable();
    // One atom may hold several data values: as items under the atom's key, or
    // NUL-separated in one item.
    for (const auto& item : ilst->items) {
        // Only items under the chosen key count. If a freeform atom was chosen and none of its
        // values can be read, the answer is none found, even when a "rate" atom is present.
        if (item.key != chosen->key) continue;
        const auto* text = std::get_if<ItemText>(&item.value);
        if (text == nullptr) continue;
        std::string_view rest = text->text;
        for (;;) {
            const auto nul = rest.find('\0');
            // Tested before the check for the end, so the last value, which no NUL follows, is
            // tried too. For "x", NUL, " 80" the loop tries "x", then "80".
            if (auto rating = extract::rating_from_number(canonical::trim(rest.substr(0, nul))))
                return FormatRating::rated(*rating);
            if (nul == std::string_view::npos) break;
            rest.remove_prefix(nul + 1);
        }
    }
    return FormatRating::none_found();
}

}  // namespace larkspin::scanner::extra_tags
