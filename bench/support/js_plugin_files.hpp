#pragma once
// The tests' JavaScript source plug-in as the plug-in call benchmark uses it, built
// once per build by the tests' toolchain helper. Plain C++17, so the benchmark's
// bare-interpreter side can include it.
#include <string>

namespace larkspin::bench {

struct JsPluginFiles {
    std::string component;    // the componentized plug-in
    std::string core_module;  // its largest core module (the JavaScript engine)
    std::string transpiled;   // jco's JavaScript for node
};

// Throws when the plug-in cannot be built.
const JsPluginFiles& js_plugin_files();

}  // namespace larkspin::bench
