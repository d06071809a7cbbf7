#pragma once
// Why the plug-in host could not load a plug-in. Each case keeps what its message
// needs; the failure record the interface shows is made from it.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "core/base/error.hpp"
#include "core/plugins/error_chain.hpp"
#include "core/plugins/wasm_header.hpp"

namespace larkspin::plugins {

struct PluginError {
    // The id is not one plain path component.
    struct InvalidId { std::string id; };
    // The manifest names another plug-in than the folder it was installed in.
    struct PluginIdMismatch {
        std::string expected;  // the folder's name
        std::string found;     // the manifest's id
    };
    // The manifest could not be read or checked.
    struct Manifest { ChainedError error; };
    struct Io { IoError error; };
    // The WebAssembly engine refused the component.
    struct Engine { ChainedError error; };
    struct WasmTooLarge {
        std::uint64_t size;  // bytes read before giving up: the file holds at least this many
        std::uint64_t max;
    };
    struct WasmNotRegularFile {};
    struct NotAComponent { WasmKind kind; };
    struct Host { ChainedError error; };
    // The plug-in's HTTP client could not be set up.
    struct HttpClient { ChainedError error; };

    using Variant = std::variant<InvalidId, PluginIdMismatch, Manifest, Io, Engine, WasmTooLarge,
                                 WasmNotRegularFile, NotAComponent, Host, HttpClient>;
    Variant value;

    // The one-line text of this error alone, without its causes.
    std::string to_string() const;
    // This error's text followed by the error it wraps and that error's causes.
    ChainedError chain() const;
    // The text that records and reports show: for the engine's error, its name and
    // the engine's whole chain; for every other case its chain's text.
    std::string detail_text() const;
};

// How the engine's errors are introduced in messages.
inline constexpr std::string_view kEngineErrorPrefix = "wasm engine";

}  // namespace larkspin::plugins
