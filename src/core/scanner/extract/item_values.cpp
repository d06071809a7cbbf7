/*
 * Collects the values of one field from a tag's items, in two ways. field_values cuts each text at
 * NUL alone and keeps the pieces untouched, repeats included; the splitting functions pass whole
 * texts to canonical::split_tag_values, which applies the genre and credit rules in one place.
 * Both keep the order of the items.
 */
#include "core/scanner/extract/item_values.hpp"

#include <string_view>
#include <variant>

#include "core/canonical/names.hpp"

namespace larkspin::scanner::extract {

namespace {

const std::string* item_values_text_of(const TagItem& item) {
    const auto* value = std::get_if<ItemText>(&item.value);
    return value ? &value->text : nullptr;
}

}  // namespace

std::vector<std::string> field_values(const Tag& tag, ItemField field) {
    std::vector<std::string> values;
    for (const auto& item : tag.items) {
        if (item.field != field) continue;
        const std::string* text = item_values_text_of(item);
        if (text == nullptr) continue;
        std::string_view rest = *text;
        for (std::size_t at; (at = rest.find('\0')) != std::string_view::npos; rest.remove_prefix(at + 1))
            values.emplace_back(rest.substr(0, at));
        // The piece after the last NUL is added even when empty: "A\0B" gives "A" and "B", "A\0"
        // gives "A" and "", and an empty text gives one empty value.
        values.emplace_back(rest);
    }
    return values;
}

std::vector<std::string> split_tag_values(const Tag& tag, ItemField field) {
    std::vector<std::string_view> texts;
    for (const auto& item : tag.items) {
        if (item.field != field) continue;
        if (const std::string* text = item_values_text_of(item)) texts.emplace_back(*text);
    }
    return canonical::split_tag_values(texts);
}

std::vector<std::string> split_genres(const Tag& tag) { return split_tag_values(tag, ItemField::Genre); }

std::vector<std::string> split_genres(std::string_view text) { return canonical::split_tag_values(text); }

}  // namespace larkspin::scanner::extract
