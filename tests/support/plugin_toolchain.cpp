#include "support/plugin_toolchain.hpp"

#include <cstdlib>
#include <fstream>

#include "support/dirs.hpp"
#include "support/fixture_cache.hpp"
#include "support/program.hpp"

namespace larkspin::test {

namespace fs = std::filesystem;

namespace {

fs::path plugin_fixtures() { return source_dir() / "tests/fixtures/plugins"; }

fs::path toolchain_modules() { return plugin_fixtures() / "toolchain/node_modules"; }

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// componentize-js runs wizer with no environment but the few variables it sets
// itself, so wizer's engine takes its home from the password database and keeps
// a cache of compiled modules (20 MB) in the real user's ~/.cache/wasmtime,
// whatever the test's HOME says. It runs wizer through this script instead,
// which gives wizer a home in the folder being made (removed once it is made)
// and the test's search path back.
constexpr const char* kWizerScript = "wizer-in-own-home.sh";
constexpr const char* kWizerHome = "wizer-home";

std::string wizer_script(const fs::path& folder) {
    const fs::path home = folder / kWizerHome;
    const char* path = std::getenv("PATH");
    return "#!/bin/sh\n"
           "export HOME=" + quoted(home) + " XDG_CACHE_HOME=" + quoted(home / ".cache") +
           " XDG_CONFIG_HOME=" + quoted(home / ".config") + " PATH=" + quoted(path ? path : "/usr/bin:/bin") + "\n" +
           "exec " + quoted(toolchain_modules() / ".bin/wizer") + " \"$@\"\n";
}

}  // namespace

tl::expected<fs::path, std::string> jco_tool() {
    const fs::path tool = toolchain_modules() / ".bin/jco";
    if (!fs::exists(tool))
        return tl::unexpected("the plug-in toolchain is not installed (" + tool.string() +
                              "): run scripts/install-deps with npm on the machine");
    return tool;
}

tl::expected<JsSourcePlugin, std::string> js_source_plugin() {
    auto tool = jco_tool();
    if (!tool) return tl::unexpected(tool.error());
    const fs::path here = plugin_fixtures();
    const std::string jco_line = quoted(*tool);
    // HTTP is left out: a plug-in may import only the interfaces the host links.
    const std::string componentize = jco_line + " componentize " + quoted(here / "src/source.js") + " --wit " +
                                     quoted(here / "wit/source") +
                                     " -n plugin -d http fetch-event --wizer-bin \"$PWD/" + kWizerScript +
                                     "\" -o source.wasm >/dev/null";
    const std::string transpile = jco_line + " transpile source.wasm -o reference/source --no-typescript" +
                                  " --map 'larkspin:host/log@1.0.0=../host-log.js' >/dev/null";
    const std::string answer = "node " + quoted(here / "reference/answers.mjs") + " reference source > answers.json";
    std::string recipe = recipe_text({{componentize}, {transpile}, {answer}});
    for (const char* input : {"src/source.js", "wit/source/world.wit", "wit/source/deps/host/host.wit",
                              "reference/answers.mjs", "reference/host-log.js", "toolchain/package-lock.json"})
        recipe += read_text(here / input);
    std::string complaint;
    auto folder = cached_fixture("js-source-plugin", recipe, [&](const fs::path& dir) {
        fs::create_directories(dir / "reference");
        fs::copy_file(here / "reference/host-log.js", dir / "reference/host-log.js");
        std::ofstream(dir / "reference/package.json") << "{\"type\":\"module\"}\n";
        // The transpiled component imports jco's WASI shim, which node finds here.
        fs::create_directory_symlink(toolchain_modules(), dir / "reference/node_modules");
        std::ofstream(dir / kWizerScript) << wizer_script(fs::absolute(dir));
        fs::permissions(dir / kWizerScript, fs::perms::owner_all);
        for (const std::string& step : {componentize, transpile, answer}) {
            if (!run_shell_in(dir, step + " 2>step.log")) {
                complaint = step + ": " + read_text(dir / "step.log");
                return false;
            }
        }
        fs::remove(dir / "step.log");
        fs::remove(dir / kWizerScript);
        fs::remove_all(dir / kWizerHome);
        return true;
    });
    if (!folder) return tl::unexpected(folder.error() + (complaint.empty() ? "" : ": " + complaint));
    return JsSourcePlugin{*folder / "source.wasm", *folder / "answers.json", *folder / "reference/source/source.js",
                          *folder / "reference/source/source.core.wasm"};
}

}  // namespace larkspin::test
