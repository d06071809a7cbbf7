#include "support/plugin_toolchain.hpp"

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
                                     " -n plugin -d http fetch-event -o source.wasm >/dev/null";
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
        for (const std::string& step : {componentize, transpile, answer}) {
            if (!run_shell_in(dir, step + " 2>step.log")) {
                complaint = step + ": " + read_text(dir / "step.log");
                return false;
            }
        }
        fs::remove(dir / "step.log");
        return true;
    });
    if (!folder) return tl::unexpected(folder.error() + (complaint.empty() ? "" : ": " + complaint));
    return JsSourcePlugin{*folder / "source.wasm", *folder / "answers.json", *folder / "reference/source/source.js",
                          *folder / "reference/source/source.core.wasm"};
}

}  // namespace larkspin::test
