/*
 * Converts WebAssembly text to bytes with wat2wasm in a cached folder named by the text's hash, so
 * equal texts share an entry.
 */
#include "support/wat_module.hpp"

#include <filesystem>
#include <fstream>

#include "support/byte_files.hpp"
#include "support/fixture_cache.hpp"

namespace larkspin::test {

namespace fs = std::filesystem;

tl::expected<std::vector<std::uint8_t>, std::string> wat_module(std::string_view wat) {
    const std::string name = "wat-" + text_hash(wat);
    auto folder = cached_fixture(name, std::string("wat2wasm module.wat\n").append(wat), [&](const fs::path& dir) {
        // The temporary stream is flushed and closed here, before wat2wasm opens the file.
        std::ofstream(dir / "module.wat") << wat;
        return run_shell_in(dir, "wat2wasm module.wat -o module.wasm 2> wat2wasm.log");
    });
    if (!folder) return tl::unexpected(folder.error());
    return read_file(*folder / "module.wasm");
}

}  // namespace larkspin::test
