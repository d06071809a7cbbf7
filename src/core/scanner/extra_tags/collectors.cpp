/*
 * Turns the items of one tag into key and value pairs by handing them to push, which does the
 * filtering. Apart from the RIFF collector, each makes two passes: known fields first, then the
 * items whose field is Unknown. As the first pair of a key wins later, a known field beats an
 * unknown item with the same final key, wherever the two stand in the tag. The pairs are left
 * unsorted and may repeat keys.
 */
#include "core/scanner/extra_tags/collectors.hpp"

#include <string_view>
#include <variant>

#include "core/base/strings.hpp"
#include "core/scanner/extra_tags/admission.hpp"
#include "core/scanner/tags/item_keys.hpp"

namespace larkspin::scanner::extra_tags {

namespace {

constexpr std::string_view kUserTextPrefix = "TXXX:";
constexpr std::string_view kFreeformAtomPrefix = "----:";

// Null for a known field, so that the second pass does not push again what the generic pass has
// handled or skipped on purpose, and null for a value that is not text. The pointer refers into
// the item and is good only while the tag lives.
const std::string* extra_tags_remainder_text(const TagItem& item) {
    if (item.field != ItemField::Unknown) return nullptr;
    const auto* text = std::get_if<ItemText>(&item.value);
    return text ? &text->text : nullptr;
}

}  // namespace

void from_id3v2(std::vector<TagPair>& pairs, const Tag& tag) {
    push_generic_items(pairs, tag);
    for (const auto& item : tag.items) {
        const std::string* text = extra_tags_remainder_text(item);
        if (text == nullptr || !std::string_view(item.key).starts_with(kUserTextPrefix)) continue;
        // "TXXX:Mood" gives "Mood", which push stores as "MOOD". An empty description gives an
        // empty key, which push refuses.
        push(pairs, std::string_view(item.key).substr(kUserTextPrefix.size()), *text);
    }
}

void from_vorbis(std::vector<TagPair>& pairs, const Tag& tag) {
    push_generic_items(pairs, tag);
    for (const auto& item : tag.items)
        if (const std::string* text = extra_tags_remainder_text(item)) push(pairs, item.key, *text);
}

void from_ape(std::vector<TagPair>& pairs, const Tag& tag) {
    push_generic_items(pairs, tag);
    for (const auto& item : tag.items) {
        const std::string* text = extra_tags_remainder_text(item);
        // Covers the bare name only; a key such as "Rating:x" gets as far as push, which refuses
        // it by its "RATING:" prefix.
        if (text == nullptr || base::equals_lower_ascii(item.key, "rating")) continue;
        push(pairs, item.key, *text);
    }
}

void from_mp4(std::vector<TagPair>& pairs, const Tag& tag) {
    push_generic_items(pairs, tag);
    for (const auto& item : tag.items) {
        const std::string* text = extra_tags_remainder_text(item);
        const std::string_view key = item.key;
        if (text == nullptr || !key.starts_with(kFreeformAtomPrefix)) continue;
        // The search starts after the prefix's own colon. In "----:mean:MOOD" it starts at offset
        // 5 and finds the colon at 9, so the name is "MOOD" from offset 10; further colons stay
        // part of the name.
        const auto name_at = key.find(':', kFreeformAtomPrefix.size());
        if (name_at == std::string_view::npos) continue;
        push(pairs, key.substr(name_at + 1), *text);
    }
}

void from_riff_info(std::vector<TagPair>& pairs, const Tag& tag) {
    // One pass, so among items that end at the same key the earlier in the tag wins.
    // push_generic_items is not used because it would drop a known field that has no Vorbis
    // comment name, where this loop falls back to the item's id.
    for (const auto& item : tag.items) {
        const auto* text = std::get_if<ItemText>(&item.value);
        if (text == nullptr || is_interpreted_field(item.field)) continue;
        if (item.field == ItemField::Unknown) {
            push(pairs, item.key, text->text);
            continue;
        }
        push(pairs, vorbis_comment_name(item.field).value_or(item.key), text->text);
    }
}

}  // namespace larkspin::scanner::extra_tags
