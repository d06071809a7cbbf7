/*
 * Checks how a typed load error becomes the failure record that the interface gets, a code plus
 * one line of detail. The first test feeds errors to PluginFailure::from_load_error and compares
 * both parts; the causes an error carries are folded into the detail by the same joining and
 * cutting rules as any error chain. The second test skips that step and builds records directly,
 * to pin the name each code has in JSON.
 */
#include "core/plugins/failure.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "core/wire/codec.hpp"

namespace larkspin::plugins {
namespace {

struct FailureCase {
    const char* name;
    PluginError error;
    PluginFailureCode code;
    std::string detail;
};

// Nine causes, one more than a chain shows, so the ninth must come out as the ellipsis. The texts
// differ, which keeps the rule for repeated causes out of the result.
ChainedError deep_engine_error() {
    ChainedError e{"failed to compile component", {}};
    for (int i = 1; i <= 9; ++i) e.causes.push_back("level " + std::to_string(i));
    return e;
}

TEST(PluginFailureFromLoadError, CodeAndDetailOfEveryCase) {
    using E = PluginError;
    // Several kinds of error share a code: engine, host and HTTP client errors all give
    // LoadFailed, and only the prefix of the detail tells them apart. The two sizes in the "too
    // large" row are the size found and the limit, and the text takes both from the error, so this
    // row does not depend on the limit the loader uses. The "io" row expects the system's own
    // wording and number for EACCES.
    const std::vector<FailureCase> cases = {
        {"invalid id", {E::InvalidId{"../x"}}, PluginFailureCode::Manifest, "invalid plugin id: ../x"},
        {"id mismatch", {E::PluginIdMismatch{"lyrics-x", "lyrics-y"}}, PluginFailureCode::Manifest,
         "manifest plugin.id lyrics-y does not match install dir lyrics-x \u2014 refusing to load"},
        {"manifest with causes", {E::Manifest{{"missing field `world`", {"at line 4"}}}},
         PluginFailureCode::Manifest, "manifest: missing field `world`: at line 4"},
        {"io", {E::Io{IoError::from_errno(EACCES)}}, PluginFailureCode::Unreadable,
         "io: Permission denied (os error 13)"},
        {"engine with causes", {E::Engine{{"failed to compile", {"invalid section", "unexpected end"}}}},
         PluginFailureCode::LoadFailed, "wasm engine: failed to compile: invalid section: unexpected end"},
        {"engine quoting its cause", {E::Engine{{"instantiate: missing import", {"missing import"}}}},
         PluginFailureCode::LoadFailed, "wasm engine: instantiate: missing import"},
        // The engine's own chain is what gets cut, so all nine of its causes but the
        // last are shown.
        {"engine with a long chain", {E::Engine{deep_engine_error()}}, PluginFailureCode::LoadFailed,
         "wasm engine: failed to compile component: level 1: level 2: level 3: level 4: level 5: level 6: "
         "level 7: level 8: \u2026"},
        {"too large", {E::WasmTooLarge{67108865, 67108864}}, PluginFailureCode::TooLarge,
         "plugin.wasm too large: at least 67108865 bytes (max 67108864)"},
        {"not a regular file", {E::WasmNotRegularFile{}}, PluginFailureCode::Unreadable,
         "plugin.wasm is not a regular file"},
        {"not a component", {E::NotAComponent{{WasmKind::Kind::UnknownEncoding, 2, 0}}},
         PluginFailureCode::NotAComponent,
         "plugin.wasm is a WebAssembly binary in an unknown encoding (version 2, layer 0) \u2014 the host cannot "
         "load this encoding; the plugin may need a newer Larkspin, or the file may be truncated"},
        {"host", {E::Host{{"linker: duplicate definition", {"duplicate definition"}}}},
         PluginFailureCode::LoadFailed, "host: linker: duplicate definition"},
        {"http client", {E::HttpClient{{"no TLS backend", {}}}}, PluginFailureCode::LoadFailed,
         "http client init: no TLS backend"},
    };
    for (const auto& c : cases) {
        const PluginFailure failure = PluginFailure::from_load_error(c.error);
        EXPECT_EQ(failure.code, c.code) << c.name;
        EXPECT_EQ(failure.detail, c.detail) << c.name;
    }
}

TEST(PluginFailureFromLoadError, WritesCodeThenDetail) {
    // These names are what a reader of the JSON compares against, so renaming an enumerator must
    // leave them as they are.
    const std::vector<std::pair<PluginFailureCode, const char*>> codes = {
        {PluginFailureCode::Manifest, "manifest"},       {PluginFailureCode::Unreadable, "unreadable"},
        {PluginFailureCode::LoadFailed, "load-failed"},  {PluginFailureCode::TooLarge, "too-large"},
        {PluginFailureCode::NotAComponent, "not-a-component"},
    };
    for (const auto& [code, text] : codes) {
        EXPECT_EQ(wire::to_json(PluginFailure{code, "a \"quoted\" \u2014 detail"}),
                  std::string(R"({"code":")") + text + R"(","detail":"a \"quoted\" )" + "\u2014" + R"( detail"})");
    }
}

}  // namespace
}  // namespace larkspin::plugins
