/*
 * Merges a text with its separate translation table into one value.
 */
#include "core/plugins/localized_string.hpp"

#include <utility>

namespace larkspin::plugins {

namespace {

constexpr const char* kPlainTextTag = "en";

}  // namespace

std::optional<LocalizedString> LocalizedString::merge_i18n(std::optional<LocalizedString> text,
                                                                 const std::optional<LanguageTexts>& translations) {
    if (!translations) return text;
    LanguageTexts merged;
    if (text) {
        if (const auto* plain = std::get_if<std::string>(&*text)) {
            merged.emplace(kPlainTextTag, std::move(*plain));
        } else {
            merged = std::move(std::get<LanguageTexts>(*text));
        }
    }
    // Runs after the text is in place, so {en: "Hello"} replaces a plain "Hi".
    for (const auto& [tag, translated] : *translations) merged.insert_or_assign(tag, translated);
    // With no text and an empty table this is an empty map, not none, which the manifest checks
    // refuse.
    return LocalizedString(std::move(merged));
}

}  // namespace larkspin::plugins
