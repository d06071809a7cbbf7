/*
 * Turns WebAssembly text or C source into binary modules by running a command-line tool in a
 * cached folder. The public functions choose the file name and command, and converted writes the
 * source, runs the tool and reads module.wasm back.
 */
#include "support/wasm_modules.hpp"

#include <filesystem>
#include <fstream>

#include "support/byte_files.hpp"
#include "support/fixture_cache.hpp"
#include "support/plugin_toolchain.hpp"
#include "support/program.hpp"

namespace larkspin::test {

namespace fs = std::filesystem;

namespace {

// The tool's output module.wasm from `source` in `file`; a failure carries what the
// tool printed.
tl::expected<std::vector<std::uint8_t>, std::string> converted(std::string_view source, const std::string& file,
                                                               const std::string& command) {
    // The command is part of the hashed recipe, so the same text given to wat2wasm and to jco gets
    // two cache entries.
    const std::string recipe = std::string(command).append("\n").append(source);
    std::string complaint;
    auto folder = cached_fixture("wasm-" + text_hash(recipe), recipe, [&](const fs::path& dir) {
        // The unnamed stream closes at the end of this statement, so the tool finds the whole
        // source on disk.
        std::ofstream(dir / file) << source;
        if (run_shell_in(dir, command + " >tool.log 2>&1")) return true;
        complaint = read_text(dir / "tool.log");
        return false;
    });
    // The complaint stays empty unless the command ran and failed, and then no colon is added.
    if (!folder) return tl::unexpected(folder.error() + (complaint.empty() ? "" : ": " + complaint));
    return read_file(*folder / "module.wasm");
}

}  // namespace

tl::expected<std::vector<std::uint8_t>, std::string> component_wat(std::string_view wat) {
    auto jco = jco_tool();
    if (!jco) return tl::unexpected(jco.error());
    return converted(wat, "module.wat", "'" + jco->string() + "' parse module.wat -o module.wasm");
}

tl::expected<std::vector<std::uint8_t>, std::string> wat_module(std::string_view wat) {
    return converted(wat, "module.wat", "wat2wasm module.wat -o module.wasm");
}

tl::expected<std::vector<std::uint8_t>, std::string> c_module(std::string_view source) {
    // With -nostdlib nothing supplies _start, which the linker would ask for without --no-entry.
    return converted(source, "module.c",
                     "clang --target=wasm32 -O2 -nostdlib -mbulk-memory -Wl,--no-entry -o module.wasm module.c");
}

}  // namespace larkspin::test
