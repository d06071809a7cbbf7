#pragma once
// A text that a plug-in or the plug-in registry gives either once for every
// language or per language tag: manifest descriptions, option labels, registry
// descriptions.
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "core/wire/describe.hpp"

namespace larkspin::plugins {

// Language tag to text, ordered by tag in byte order.
using LanguageTexts = std::map<std::string, std::string>;

// Written as a JSON string (one text) or an object of texts by tag; read by
// trying the string first, then the object.
struct LocalizedString : std::variant<std::string, LanguageTexts> {
    using variant::variant;

    // The per-language form, or null for a plain text.
    const LanguageTexts* texts() const noexcept { return std::get_if<LanguageTexts>(this); }

    // The text with its translation table laid over it: no table keeps the text as
    // it is; a plain text joins the table under "en" unless the table has "en"; a
    // per-language text takes every entry of the table, the table winning on equal
    // tags. None only when both are absent. Pure.
    static std::optional<LocalizedString> merge_i18n(std::optional<LocalizedString> text,
                                                     const std::optional<LanguageTexts>& translations);
};

constexpr auto describe(wire::Tag<LocalizedString>) {
    return wire::untagged_union<LocalizedString>("LocalizedString", wire::untagged_alternative<std::string>(),
                                                 wire::untagged_alternative<LanguageTexts>());
}

}  // namespace larkspin::plugins
