#pragma once
// What a plug-in's component file is, judged from its first eight bytes: the host
// loads only WebAssembly components, and a clear word on what was published instead
// saves the plug-in's author a debugging session.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace larkspin::plugins {

struct WasmKind {
    enum class Kind : std::uint8_t {
        Component,        // loadable
        CoreModule,       // a compiler's output before it was packaged as a component
        UnknownEncoding,  // WebAssembly, but a version/layer pair the host does not know
        NotWebAssembly,
    };
    Kind kind = Kind::NotWebAssembly;
    // The header's 16-bit version and layer; kept for UnknownEncoding only, 0 otherwise.
    std::uint16_t version = 0;
    std::uint16_t layer = 0;
    bool operator==(const WasmKind&) const = default;

    // The kind of a file that starts with `bytes` (bytes past the eighth are
    // ignored). Pure.
    static WasmKind classify(std::span<const std::uint8_t> bytes) noexcept;
};

namespace wasm_header {

// How many bytes WasmKind::classify looks at.
inline constexpr std::size_t kHeaderSize = 8;

// What the file is, as a user reads it ("a core WebAssembly module, not a component").
std::string text(const WasmKind& kind);

// What that means for loading it and what to do about it.
std::string_view hint(WasmKind::Kind kind) noexcept;

}  // namespace wasm_header
}  // namespace larkspin::plugins
