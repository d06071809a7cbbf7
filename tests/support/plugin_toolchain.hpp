#pragma once
// The pinned npm tools of the plug-in tests (tests/fixtures/plugins/toolchain, which
// scripts/install-deps installs from its lock file): jco assembles components from
// their text form (wasm_modules.hpp), componentizes the JavaScript plug-in, and
// transpiles components for node, the reference host. What they make is cached once
// per build.
#include <filesystem>
#include <string>

#include <tl/expected.hpp>

namespace larkspin::test {

// The toolchain's jco; fails with how to install it when it is missing.
tl::expected<std::filesystem::path, std::string> jco_tool();

// The JavaScript source plug-in (tests/fixtures/plugins/src/source.js on the source
// fixtures' WIT), componentized, and what the reference host answers for it.
struct JsSourcePlugin {
    std::filesystem::path component;    // the 12 MB component
    std::filesystem::path answers;      // the reference host's answers.json for "source"
    std::filesystem::path transpiled;   // jco's JavaScript for node
    std::filesystem::path core_module;  // its largest core module (the JavaScript engine), as jco took it out
};

tl::expected<JsSourcePlugin, std::string> js_source_plugin();

}  // namespace larkspin::test
