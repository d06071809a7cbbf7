#pragma once
// Why a component's bytes could not be decoded, and where.
#include <cstddef>
#include <cstdint>
#include <string>

namespace larkspin::wasm::component {

struct DecodeError {
    enum class Kind : std::uint8_t {
        BadHeader,    // not the component preamble
        Truncated,    // the bytes end inside a construct
        Malformed,    // a byte or length that the format does not allow
        Unsupported,  // valid, but a feature this host does not run
        TooComplex,   // nesting or sizes beyond what the host accepts
    };
    Kind kind = Kind::Malformed;
    std::size_t offset = 0;  // from the start of the buffer
    std::string detail;

    // "malformed component at offset 42: unknown section id 13"
    std::string text() const;
};

}  // namespace larkspin::wasm::component
