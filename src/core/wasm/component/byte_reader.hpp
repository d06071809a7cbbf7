#pragma once
// A bounded reader of WebAssembly binary encodings (LEB128 integers, names, bytes).
// The first failure sticks: later reads answer zeros and the reader stays at its
// position, so a decoder may read a whole construct and check once; nothing ever
// reads outside the span.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/wasm/component/decode_error.hpp"

namespace larkspin::wasm::component {

class ByteReader {
public:
    // `base` is the offset of bytes[0] in the outermost buffer, for messages.
    ByteReader(std::span<const std::uint8_t> bytes, std::size_t base) noexcept : bytes_(bytes), base_(base) {}

    bool ok() const noexcept { return !error_; }
    bool at_end() const noexcept { return pos_ >= bytes_.size(); }
    std::size_t remaining() const noexcept { return bytes_.size() - pos_; }
    // Offset of the next byte in the outermost buffer.
    std::size_t offset() const noexcept { return base_ + pos_; }
    const std::optional<DecodeError>& error() const noexcept { return error_; }

    std::uint8_t byte();
    std::uint8_t peek();
    std::uint32_t u32();
    std::uint64_t u64();
    // A signed 33-bit LEB128 value, as value types use.
    std::int64_t s33();
    // LEB128 integers of at most `bits` bits (1 to 64); a signed one sign-extended.
    std::uint64_t uleb(unsigned bits) { return leb(bits, false); }
    std::int64_t sleb(unsigned bits) { return static_cast<std::int64_t>(leb(bits, true)); }
    // A length-prefixed UTF-8 name.
    std::string name();
    // The next `n` bytes, consumed.
    std::span<const std::uint8_t> take(std::size_t n);
    // A vector length, refused when the rest of the bytes cannot hold that many
    // entries of at least `min_entry_size` bytes.
    std::uint32_t count(std::size_t min_entry_size = 1);
    // A sub-reader over the next `n` bytes, consumed.
    ByteReader sub(std::size_t n);

    // Records the first failure at the current position.
    void fail(DecodeError::Kind kind, std::string detail);
    // The same at an earlier offset (where the construct that failed began).
    void fail_at(std::size_t offset, DecodeError::Kind kind, std::string detail);
    // Records a sub-reader's failure as it stands.
    void adopt(const DecodeError& error);

private:
    std::uint64_t leb(unsigned max_bits, bool is_signed);

    std::span<const std::uint8_t> bytes_;
    std::size_t base_ = 0;
    std::size_t pos_ = 0;
    std::optional<DecodeError> error_;
};

}  // namespace larkspin::wasm::component
