/*
 * Builds the texts of a load error in three layers. to_string() gives the one line for the case
 * held, chain() puts the wrapped error and its causes behind that line, and detail_text() flattens
 * the result through error_chain_text(). Since to_string() already quotes the wrapped error's
 * text, the repeat check there keeps it from appearing twice.
 */
#include "core/plugins/load_error.hpp"

#include <fmt/format.h>

#include "core/base/overloaded.hpp"

namespace larkspin::plugins {
namespace {

// `text` caused by `inner`: the inner error's own text is the first cause.
ChainedError load_error_wrapping(std::string text, const ChainedError& inner) {
    // Wrapping {"a", ["b"]} in "host: a" gives {"host: a", ["a", "b"]}.
    ChainedError out{std::move(text), {}};
    out.causes.reserve(inner.causes.size() + 1);
    out.causes.push_back(inner.text);
    out.causes.insert(out.causes.end(), inner.causes.begin(), inner.causes.end());
    return out;
}

}  // namespace

std::string PluginError::to_string() const {
    return std::visit(
        Overloaded{
            [](const InvalidId& e) { return "invalid plugin id: " + e.id; },
            [](const PluginIdMismatch& e) {
                return fmt::format("manifest plugin.id {} does not match install dir {} \u2014 refusing to load",
                                   e.found, e.expected);
            },
            [](const Manifest& e) { return "manifest: " + e.error.text; },
            [](const Io& e) { return "io: " + e.error.message; },
            [](const Engine& e) { return fmt::format("{}: {}", kEngineErrorPrefix, e.error.text); },
            [](const WasmTooLarge& e) {
                return fmt::format("plugin.wasm too large: at least {} bytes (max {})", e.size, e.max);
            },
            [](const WasmNotRegularFile&) { return std::string("plugin.wasm is not a regular file"); },
            [](const NotAComponent& e) {
                return fmt::format("plugin.wasm is {} \u2014 {}", wasm_header::text(e.kind),
                                   wasm_header::hint(e.kind.kind));
            },
            [](const Host& e) { return "host: " + e.error.text; },
            [](const HttpClient& e) { return "http client init: " + e.error.text; },
        },
        value);
}

ChainedError PluginError::chain() const {
    // Made before the visit because the lambdas move it out; just one of them runs.
    std::string text = to_string();
    // The last lambda takes the cases that wrap nothing. A new case that does wrap an error would
    // also land there and lose its causes unless it gets its own lambda.
    return std::visit(
        Overloaded{
            [&](const Manifest& e) { return load_error_wrapping(std::move(text), e.error); },
            [&](const Io& e) { return load_error_wrapping(std::move(text), ChainedError{e.error.message, {}}); },
            [&](const Engine& e) { return load_error_wrapping(std::move(text), e.error); },
            [&](const Host& e) { return load_error_wrapping(std::move(text), e.error); },
            [&](const HttpClient& e) { return load_error_wrapping(std::move(text), e.error); },
            [&](const auto&) { return ChainedError{std::move(text), {}}; },
        },
        value);
}

std::string PluginError::detail_text() const {
    // The engine's own error is the informative part, so its whole chain is shown
    // under the engine's name.
    if (const auto* engine = std::get_if<Engine>(&value)) {
        // Going through chain() would spend one of the eight cause places on the engine's own
        // text, so an engine error with eight causes would lose the last one.
        return fmt::format("{}: {}", kEngineErrorPrefix, error_chain_text(engine->error));
    }
    return error_chain_text(chain());
}

}  // namespace larkspin::plugins
