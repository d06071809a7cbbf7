/*
 * Moves a cursor over a fixed span, decoding bytes, LEB128 integers and names. byte(), peek() and
 * take() check the remaining length and the larger reads are built on them, so one recorded error
 * stops the reads that follow. Offsets in errors include `base_`, which sub() carries into inner
 * readers so that they still point into the outermost buffer.
 */
#include "core/wasm/component/byte_reader.hpp"

#include "core/base/utf8.hpp"

namespace larkspin::wasm::component {

void ByteReader::fail(DecodeError::Kind kind, std::string detail)
{
    if (!error_)
        error_ = DecodeError{kind, offset(), std::move(detail)};
}

void ByteReader::fail_at(std::size_t offset, DecodeError::Kind kind, std::string detail)
{
    if (!error_)
        error_ = DecodeError{kind, offset, std::move(detail)};
}

void ByteReader::adopt(const DecodeError& error)
{
    if (!error_)
        error_ = error;
}

std::uint8_t ByteReader::byte()
{
    if (error_)
        return 0;
    if (pos_ >= bytes_.size()) {
        fail(DecodeError::Kind::Truncated, "unexpected end of bytes");
        return 0;
    }
    return bytes_[pos_++];
}

std::uint8_t ByteReader::peek()
{
    if (error_)
        return 0;
    if (pos_ >= bytes_.size()) {
        fail(DecodeError::Kind::Truncated, "unexpected end of bytes");
        return 0;
    }
    return bytes_[pos_];
}

// Gathers seven bits per byte, lowest first, until a byte without the top bit. Signed and unsigned
// values share the loop and differ only in the last byte's check and the sign extension.
std::uint64_t ByteReader::leb(unsigned max_bits, bool is_signed)
{
    std::uint64_t result = 0;
    unsigned shift = 0;
    const std::size_t start = pos_;
    while (!error_) {
        const std::uint8_t b = byte();
        if (error_)
            return 0;
        const unsigned bits_left = max_bits - shift;
        if (bits_left < 7) {
            // The last byte may only carry the bits that remain (sign-extended if signed).
            const std::uint8_t payload = b & 0x7f;
            const std::uint8_t used_mask = static_cast<std::uint8_t>((1u << bits_left) - 1);
            const bool negative = is_signed && (payload & (1u << (bits_left - 1)));
            // For a u32 the fifth byte has shift 28 and 4 bits left, so anything above 0x0f is
            // refused; for a negative s33 it has 5 left, and the bits above them must be 0x60.
            const std::uint8_t expected_rest = negative ? static_cast<std::uint8_t>(0x7f & ~used_mask) : 0;
            if ((b & 0x80) || (payload & ~used_mask) != expected_rest) {
                // fail() reports the current offset, so going back first makes the error name the
                // integer's first byte.
                pos_ = start;
                fail(DecodeError::Kind::Malformed, "integer too large");
                return 0;
            }
        }
        result |= static_cast<std::uint64_t>(b & 0x7f) << shift;
        shift += 7;
        if (!(b & 0x80)) {
            // A lone 0x7f gives 0x7f at shift 7 and fills up to -1. A tenth byte leaves shift at
            // 70, where shifting a 64-bit value would be undefined.
            if (is_signed && shift < 64 && (b & 0x40))
                result |= ~std::uint64_t{0} << shift;
            return result;
        }
    }
    return 0;
}

std::uint32_t ByteReader::u32() { return static_cast<std::uint32_t>(leb(32, false)); }
std::uint64_t ByteReader::u64() { return leb(64, false); }
std::int64_t ByteReader::s33() { return static_cast<std::int64_t>(leb(33, true)); }

std::span<const std::uint8_t> ByteReader::take(std::size_t n)
{
    if (error_)
        return {};
    if (n > remaining()) {
        fail(DecodeError::Kind::Truncated, "unexpected end of bytes");
        return {};
    }
    auto out = bytes_.subspan(pos_, n);
    pos_ += n;
    return out;
}

std::string ByteReader::name()
{
    const std::uint32_t length = u32();
    const auto bytes = take(length);
    if (error_)
        return {};
    const auto* p = bytes.data();
    const auto* end = p + bytes.size();
    while (p < end) {
        const std::size_t n = wire::detail::utf8_sequence_length(p, end);
        if (n == 0) {
            fail(DecodeError::Kind::Malformed, "name is not valid UTF-8");
            return {};
        }
        p += n;
    }
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::uint32_t ByteReader::count(std::size_t min_entry_size)
{
    const std::uint32_t n = u32();
    if (error_)
        return 0;
    // Multiplying in 64 bits keeps a large count of small entries from wrapping below the
    // remaining size.
    if (static_cast<std::uint64_t>(n) * min_entry_size > remaining()) {
        fail(DecodeError::Kind::Truncated, "vector of " + std::to_string(n) + " entries exceeds its bytes");
        return 0;
    }
    return n;
}

ByteReader ByteReader::sub(std::size_t n)
{
    // Kept before take() moves `pos_`, since the inner base is where its bytes begin.
    const std::size_t start = pos_;
    const auto bytes = take(n);
    ByteReader inner(bytes, base_ + start);
    if (error_)
        inner.error_ = error_;
    return inner;
}

}  // namespace larkspin::wasm::component
