/*
 * Renders a manifest fault in two forms by visiting the case it holds: to_string() as a sentence,
 * debug() as the case's name with its values. Both visits name each case without a catch-all, so a
 * new case has to be given both texts before the code compiles. The helpers turn a single code
 * point into UTF-8 bytes or into an escaped character literal.
 */
#include "core/plugins/manifest_error.hpp"

#include <fmt/format.h>

#include "core/base/overloaded.hpp"

namespace larkspin::plugins {

namespace {

// Encodes one code point by hand. Surrogates and values above 0x10FFFF are not refused, so the
// caller must pass a real code point, as the id check does by decoding valid text.
std::string utf8_of(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // Two bytes carry 5 + 6 bits: U+00E9 becomes 0xC3 0xA9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // Three bytes carry 4 + 6 + 6 bits: U+20AC becomes 0xE2 0x82 0xAC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // Four bytes carry 3 + 6 + 6 + 6 bits: U+1F600 becomes 0xF0 0x9F 0x98 0x80.
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// A character between single quotes, escaped as a character literal is.
std::string manifest_char_literal(char32_t c) {
    switch (c) {
        case '\'': return "'\\''";
        case '\\': return "'\\\\'";
        case '\n': return "'\\n'";
        case '\r': return "'\\r'";
        case '\t': return "'\\t'";
        case '\0': return "'\\0'";
        default: break;
    }
    if (c < 0x20 || c == 0x7F) return fmt::format("'\\u{{{:x}}}'", static_cast<std::uint32_t>(c));
    return "'" + utf8_of(c) + "'";
}

}  // namespace

std::string ManifestError::to_string() const {
    // Hashes, option keys and option types go through debug_quote, while worlds, filenames and the
    // illegal id character are put in as they are.
    return std::visit(
        Overloaded{
            [](const Io& e) { return "manifest io: " + e.error.message; },
            [](const Toml& e) { return "manifest parse: " + e.message; },
            [](const SchemaVersionMismatch& e) {
                return fmt::format("manifest schema_version mismatch: got {}, host supports {}", e.got, e.expected);
            },
            [](const UnknownWorld& e) { return "manifest world unknown: " + e.world; },
            [](const UnknownPermission& e) { return "manifest permission unknown: " + e.permission; },
            [](const EmptyId&) { return std::string("manifest plugin.id is empty"); },
            [](const InvalidIdChar& e) {
                return "manifest plugin.id contains illegal character: " + utf8_of(e.character);
            },
            [](const AssetEscape& e) { return "manifest asset filename contains '..': " + e.filename; },
            [](const EmptyAssetFilename&) { return std::string("manifest asset filename is empty"); },
            [](const InvalidAssetHash& e) {
                return "manifest asset sha256 must be 64 hex chars: " + debug_quote(e.hash);
            },
            [](const EmptyOptionKey&) { return std::string("manifest option key is empty"); },
            [](const InvalidOptionKey& e) {
                return fmt::format("manifest option key {} has invalid chars (allowed: a-z 0-9 _ -)", debug_quote(e.key));
            },
            [](const UnknownOptionType& e) {
                return fmt::format("manifest option {} has unknown type {}", debug_quote(e.key), debug_quote(e.type));
            },
            [](const EnumOptionWithoutChoices& e) {
                return fmt::format("manifest enum option {} declares no choices", debug_quote(e.key));
            },
            [](const EmptyLocalizedMap& e) {
                return fmt::format("manifest localized field {} declares no language at all", e.path);
            },
        },
        value);
}

std::string ManifestError::debug() const {
    // The same fault can read differently here: a tab in an id is put raw into to_string() but
    // becomes InvalidIdChar('\t') in this form.
    return std::visit(
        Overloaded{
            [](const Io& e) { return fmt::format("Io({})", debug_quote(e.error.described())); },
            [](const Toml& e) { return fmt::format("Toml({})", debug_quote(e.message)); },
            [](const SchemaVersionMismatch& e) {
                return fmt::format("SchemaVersionMismatch {{ got: {}, expected: {} }}", e.got, e.expected);
            },
            [](const UnknownWorld& e) { return fmt::format("UnknownWorld({})", debug_quote(e.world)); },
            [](const UnknownPermission& e) {
                return fmt::format("UnknownPermission({})", debug_quote(e.permission));
            },
            [](const EmptyId&) { return std::string("EmptyId"); },
            [](const InvalidIdChar& e) { return fmt::format("InvalidIdChar({})", manifest_char_literal(e.character)); },
            [](const AssetEscape& e) { return fmt::format("AssetEscape({})", debug_quote(e.filename)); },
            [](const EmptyAssetFilename&) { return std::string("EmptyAssetFilename"); },
            [](const InvalidAssetHash& e) { return fmt::format("InvalidAssetHash({})", debug_quote(e.hash)); },
            [](const EmptyOptionKey&) { return std::string("EmptyOptionKey"); },
            [](const InvalidOptionKey& e) { return fmt::format("InvalidOptionKey({})", debug_quote(e.key)); },
            [](const UnknownOptionType& e) {
                return fmt::format("UnknownOptionType({}, {})", debug_quote(e.key), debug_quote(e.type));
            },
            [](const EnumOptionWithoutChoices& e) {
                return fmt::format("EnumOptionWithoutChoices({})", debug_quote(e.key));
            },
            [](const EmptyLocalizedMap& e) { return fmt::format("EmptyLocalizedMap({})", debug_quote(e.path)); },
        },
        value);
}

}  // namespace larkspin::plugins
