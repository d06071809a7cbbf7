/*
 * Copies strings between linear memory and the host, which holds them as UTF-8 whatever
 * cx.encoding says. Loading checks the range, charges the lift budget and only then builds the
 * host string, trapping on malformed text. Storing validates the host text, picks a
 * representation, allocates and writes, then returns the pointer with a length. That length counts
 * bytes for UTF-8 and Latin-1 and 16-bit units for UTF-16, where the Latin1Utf16 encoding also
 * sets kUtf16Tag.
 */
#include "core/wasm/component/abi_strings.hpp"

#include <vector>

#include "core/base/utf8.hpp"
#include "core/wasm/component/abi_access.hpp"

namespace larkspin::wasm::component::strings {
namespace {

using access::trap;

tl::expected<std::string, AbiError> load_utf16(AbiContext& cx, std::uint32_t ptr, std::uint32_t units)
{
    if (auto ok = access::check_range(cx, ptr, std::uint64_t{units} * 2, 2); !ok)
        return tl::unexpected(ok.error());
    // Three bytes per unit is the upper bound: a unit outside the surrogates takes up to 3 bytes
    // in UTF-8, and a surrogate pair takes 4 for its two units.
    if (auto ok = access::charge(cx, std::uint64_t{units} * 3); !ok)
        return tl::unexpected(ok.error());
    std::string out;
    out.reserve(units);
    for (std::uint32_t i = 0; i < units; ++i) {
        char32_t c = static_cast<char32_t>(access::read_le(cx, ptr + 2 * i, 2));
        // A high surrogate must be followed by a low one, and the length is tested before reading
        // ahead. The pair 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the
        // extra ++i skips its second half.
        if (c >= 0xD800 && c < 0xDC00) {
            if (i + 1 >= units)
                return trap("invalid utf-16: unpaired surrogate");
            const auto low = static_cast<char32_t>(access::read_le(cx, ptr + 2 * (i + 1), 2));
            if (low < 0xDC00 || low >= 0xE000)
                return trap("invalid utf-16: unpaired surrogate");
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        } else if (c >= 0xDC00 && c < 0xE000) {
            return trap("invalid utf-16: unpaired surrogate");
        }
        wire::detail::append_utf8(out, c);
    }
    return out;
}

// Needs text that has passed valid_utf8. A sequence length of 0 would land in the four-byte branch
// and never advance p. As an example, the bytes C3 A9 give (0x03 << 6) | 0x29 = 0xE9.
std::vector<char32_t> code_points(std::string_view utf8)
{
    std::vector<char32_t> out;
    out.reserve(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        const std::size_t n = wire::detail::utf8_sequence_length(p, end);
        char32_t c = 0;
        if (n == 1)
            c = p[0];
        else if (n == 2)
            c = ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
        else if (n == 3)
            c = ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
        else
            c = ((p[0] & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
        out.push_back(c);
        p += n;
    }
    return out;
}

// Steps from sequence to sequence, where a length of 0 marks a malformed one. Empty text is valid.
bool valid_utf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const std::size_t n = wire::detail::utf8_sequence_length(p, end);
        if (n == 0)
            return false;
        p += n;
    }
    return true;
}

tl::expected<std::pair<std::uint32_t, std::uint32_t>, AbiError> store_utf16(AbiContext& cx,
                                                                            const std::vector<char32_t>& cps,
                                                                            std::uint32_t tag)
{
    std::vector<std::uint16_t> units;
    units.reserve(cps.size());
    for (char32_t c : cps) {
        if (c >= 0x10000) {
            // Splits a code point above 0xFFFF into two units: 0x1F600 leaves 0xF600 after the
            // subtraction, whose top bits give 0xD83D and low ten bits 0xDE00.
            units.push_back(static_cast<std::uint16_t>(0xD800 + ((c - 0x10000) >> 10)));
            units.push_back(static_cast<std::uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<std::uint16_t>(c));
        }
    }
    // The unit count must stay below kUtf16Tag, or it would run into the tag that is combined with
    // it on return.
    if (units.size() * 2 > kMaxStringBytes || units.size() >= kUtf16Tag)
        return trap("string too long");
    const auto bytes = static_cast<std::uint32_t>(units.size() * 2);
    auto ptr = access::allocate(cx, 0, 0, 2, bytes);
    if (!ptr)
        return tl::unexpected(ptr.error());
    for (std::size_t i = 0; i < units.size(); ++i)
        access::write_le(cx, *ptr + static_cast<std::uint32_t>(2 * i), units[i], 2);
    return std::pair{*ptr, static_cast<std::uint32_t>(units.size()) | tag};
}

}  // namespace

tl::expected<std::string, AbiError> load(AbiContext& cx, std::uint32_t ptr, std::uint32_t tagged_units)
{
    switch (cx.encoding) {
    case StringEncoding::Utf8: {
        // Here the length is a plain byte count with no tag. The range is checked before the copy
        // reads memory, and the copy is validated afterwards.
        if (auto ok = access::check_range(cx, ptr, tagged_units, 1); !ok)
            return tl::unexpected(ok.error());
        if (auto ok = access::charge(cx, tagged_units); !ok)
            return tl::unexpected(ok.error());
        std::string out(reinterpret_cast<const char*>(cx.memory.bytes.data() + ptr), tagged_units);
        if (!valid_utf8(out))
            return trap("invalid utf-8 string");
        return out;
    }
    case StringEncoding::Utf16: return load_utf16(cx, ptr, tagged_units);
    case StringEncoding::Latin1Utf16: {
        // The tag selects the format for this one string and has to be masked off to leave the
        // unit count.
        if (tagged_units & kUtf16Tag)
            return load_utf16(cx, ptr, tagged_units & ~kUtf16Tag);
        // Latin-1 text has one byte per character yet still needs 2-byte alignment, which is also
        // what store asks for.
        if (auto ok = access::check_range(cx, ptr, tagged_units, 2); !ok)
            return tl::unexpected(ok.error());
        // A Latin-1 byte of 0x80 or more becomes two bytes in UTF-8, hence the factor of 2.
        if (auto ok = access::charge(cx, std::uint64_t{tagged_units} * 2); !ok)
            return tl::unexpected(ok.error());
        std::string out;
        out.reserve(tagged_units);
        for (std::uint32_t i = 0; i < tagged_units; ++i)
            wire::detail::append_utf8(out, cx.memory.bytes[ptr + i]);
        return out;
    }
    }
    return trap("unknown string encoding");
}

tl::expected<std::pair<std::uint32_t, std::uint32_t>, AbiError> store(AbiContext& cx, std::string_view utf8)
{
    // Has to run first, as code_points relies on well-formed input.
    if (!valid_utf8(utf8))
        return trap("host string is not valid utf-8");
    if (cx.encoding == StringEncoding::Utf8) {
        if (utf8.size() > kMaxStringBytes)
            return trap("string too long");
        const auto length = static_cast<std::uint32_t>(utf8.size());
        auto ptr = access::allocate(cx, 0, 0, 1, length);
        if (!ptr)
            return tl::unexpected(ptr.error());
        // An empty view may have a null data pointer, which memcpy must not be given even for zero
        // bytes.
        if (length)
            std::memcpy(cx.memory.bytes.data() + *ptr, utf8.data(), length);
        return std::pair{*ptr, length};
    }
    const auto cps = code_points(utf8);
    if (cx.encoding == StringEncoding::Utf16)
        return store_utf16(cx, cps, 0);
    // One code point above 0xFF moves the whole string to tagged UTF-16: U+00E9 alone is stored as
    // one byte, but together with U+20AC both take two. Empty text counts as Latin-1.
    bool latin1 = true;
    for (char32_t c : cps)
        latin1 = latin1 && c <= 0xFF;
    if (!latin1)
        return store_utf16(cx, cps, kUtf16Tag);
    if (cps.size() >= kUtf16Tag)
        return trap("string too long");
    const auto length = static_cast<std::uint32_t>(cps.size());
    auto ptr = access::allocate(cx, 0, 0, 2, length);
    if (!ptr)
        return tl::unexpected(ptr.error());
    for (std::uint32_t i = 0; i < length; ++i)
        cx.memory.bytes[*ptr + i] = static_cast<std::uint8_t>(cps[i]);
    return std::pair{*ptr, length};
}

}  // namespace larkspin::wasm::component::strings
