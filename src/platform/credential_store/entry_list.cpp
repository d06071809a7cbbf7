/*
 * Turns the entry map into one byte string and back. The append helpers add to the end of the
 * output and the take helpers consume the front of a span, so both directions must handle name and
 * secret in the same order. Decoding is all or nothing: input that is cut short or has bytes left
 * over gives none.
 */
#include "platform/credential_store/entry_list.hpp"

#include <string_view>

namespace larkspin::credential_store {

namespace {

void append_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    // Highest byte first: 258 is stored as 00 00 01 02.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::optional<std::uint32_t> take_u32(std::span<const std::uint8_t>& bytes) {
    if (bytes.size() < 4) return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | bytes[static_cast<std::size_t>(i)];
    bytes = bytes.subspan(4);
    return value;
}

std::optional<std::string> take_text(std::span<const std::uint8_t>& bytes) {
    const auto length = take_u32(bytes);
    // Checked against what is left, so a false length cannot lead to a read past the end.
    if (!length || *length > bytes.size()) return std::nullopt;
    std::string text(reinterpret_cast<const char*>(bytes.data()), *length);
    bytes = bytes.subspan(*length);
    return text;
}

void append_text(std::vector<std::uint8_t>& out, std::string_view text) {
    append_u32(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

}  // namespace

// One entry with name "a" and secret "xy" takes 4 + (4 + 1) + (4 + 2) = 15 bytes; an empty map
// takes the 4 count bytes alone.
std::vector<std::uint8_t> encode_entries(const Entries& entries) {
    std::vector<std::uint8_t> out;
    append_u32(out, static_cast<std::uint32_t>(entries.size()));
    for (const auto& [name, secret] : entries) {
        append_text(out, name);
        append_text(out, secret);
    }
    return out;
}

std::optional<Entries> decode_entries(std::span<const std::uint8_t> bytes) {
    const auto count = take_u32(bytes);
    if (!count) return std::nullopt;
    Entries entries;
    for (std::uint32_t i = 0; i < *count; ++i) {
        auto name = take_text(bytes);
        if (!name) return std::nullopt;
        auto secret = take_text(bytes);
        if (!secret) return std::nullopt;
        // A name that occurs twice keeps its last secret.
        entries.insert_or_assign(std::move(*name), std::move(*secret));
    }
    if (!bytes.empty()) return std::nullopt;
    return entries;
}

}  // namespace larkspin::credential_store
