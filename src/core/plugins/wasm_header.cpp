/*
 * Sorts a file by its header and words the result for people. classify tests the length, then the
 * magic, then the version and layer words, each step relying on the one before. text takes the
 * whole WasmKind because it prints the two numbers of an unknown encoding, while hint needs the
 * kind alone.
 */
#include "core/plugins/wasm_header.hpp"

#include <array>

#include <fmt/format.h>

namespace larkspin::plugins::wasm_header {
namespace {

constexpr std::array<std::uint8_t, 4> kWasmMagic{0x00, 0x61, 0x73, 0x6D};  // "\0asm"

// Low byte first: 0x0D 0x00 reads as 13. The caller must make sure that `at + 1` is within the
// span, as nothing is checked here.
std::uint16_t wasm_header_le16(std::span<const std::uint8_t> bytes, std::size_t at) noexcept {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

}  // namespace

std::string text(const WasmKind& kind) {
    switch (kind.kind) {
        case WasmKind::Kind::Component: return "a WebAssembly component";
        case WasmKind::Kind::CoreModule: return "a core WebAssembly module, not a component";
        case WasmKind::Kind::UnknownEncoding:
            return fmt::format("a WebAssembly binary in an unknown encoding (version {}, layer {})", kind.version,
                               kind.layer);
        // Leaves the switch for the shared last return, which also answers a value outside the
        // enumerators.
        case WasmKind::Kind::NotWebAssembly: break;
    }
    return "not a WebAssembly binary";
}

std::string_view hint(WasmKind::Kind kind) noexcept {
    switch (kind) {
        case WasmKind::Kind::Component: return "the host loads this format";
        case WasmKind::Kind::CoreModule:
            return "what was published is not the component that the plugin toolchain's component build writes; "
                   "review the packaging step: the compiler's intermediate core modules lie in the build output's "
                   "dependency folder with the same .wasm extension and are easily picked up by mistake";
        case WasmKind::Kind::UnknownEncoding:
            return "the host cannot load this encoding; the plugin may need a newer Larkspin, or the file may be "
                   "truncated";
        case WasmKind::Kind::NotWebAssembly: break;
    }
    return "the host cannot load this file; the download may be incomplete, or the wrong asset may have been "
           "published under this name";
}

}  // namespace larkspin::plugins::wasm_header

namespace larkspin::plugins {

WasmKind WasmKind::classify(std::span<const std::uint8_t> bytes) noexcept {
    // The empty braces give NotWebAssembly with version and layer 0. This test also keeps the
    // reads below, up to index 7, within the span.
    if (bytes.size() < wasm_header::kHeaderSize) return {};
    for (std::size_t i = 0; i < wasm_header::kWasmMagic.size(); ++i) {
        if (bytes[i] != wasm_header::kWasmMagic[i]) return {};
    }
    // Bytes 4 to 7 of 01 00 00 00 give version 1, layer 0, a core module; 0D 00 01 00 give version
    // 13, layer 1, a component; 02 00 00 00 give version 2, layer 0, an unknown encoding.
    const std::uint16_t version = wasm_header::wasm_header_le16(bytes, 4);
    const std::uint16_t layer = wasm_header::wasm_header_le16(bytes, 6);
    // A component says so in its layer word whatever its version; a core module is
    // layer 0 at version 1. Anything else is an encoding this host cannot name.
    if (layer == 1) return {Kind::Component};
    if (layer == 0 && version == 1) return {Kind::CoreModule};
    return {Kind::UnknownEncoding, version, layer};
}

}  // namespace larkspin::plugins
