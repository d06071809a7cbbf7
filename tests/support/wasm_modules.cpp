#include "support/wasm_modules.hpp"

#include <filesystem>
#include <fstream>

#include "support/byte_files.hpp"
#include "support/fixture_cache.hpp"

namespace larkspin::test {

namespace fs = std::filesystem;

namespace {

tl::expected<std::vector<std::uint8_t>, std::string> converted(std::string_view source, const std::string& file,
                                                               const std::string& command) {
    const std::string recipe = std::string(command).append("\n").append(source);
    auto folder = cached_fixture("wasm-" + text_hash(recipe), recipe, [&](const fs::path& dir) {
        std::ofstream(dir / file) << source;
        return run_shell_in(dir, command);
    });
    if (!folder) return tl::unexpected(folder.error());
    return read_file(*folder / "module.wasm");
}

}  // namespace

tl::expected<std::vector<std::uint8_t>, std::string> wat_module(std::string_view wat) {
    return converted(wat, "module.wat", "wat2wasm module.wat -o module.wasm");
}

tl::expected<std::vector<std::uint8_t>, std::string> c_module(std::string_view source) {
    return converted(source, "module.c",
                     "clang --target=wasm32 -O2 -nostdlib -mbulk-memory -Wl,--no-entry -o module.wasm module.c");
}

}  // namespace larkspin::test
