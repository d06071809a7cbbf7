/*
 * Makes plug-in folders and archives for tests. Manifest text and wasm bytes are built in memory
 * and written as files by write_plugin, while zip archives and digests come from outside programs,
 * python3 and b3sum, run with their output kept in a temporary folder. A failed run fails the
 * current test and shows the program's error output.
 */
#include "support/plugin_packages.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/wire/codec.hpp"
#include "support/byte_files.hpp"
#include "support/dirs.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::test {

namespace fs = std::filesystem;

std::string plugin_manifest(const std::string& id, const std::string& name, const std::string& version,
                            const std::string& world, const std::string& extra) {
    return "schema_version = 1\n[plugin]\nid = \"" + id + "\"\nname = \"" + name + "\"\nversion = \"" + version +
           "\"\nauthor = \"Tester\"\nworld = \"" + world + "\"\n" + extra + "\n";
}

std::vector<std::uint8_t> component_bytes(std::size_t size) {
    // The magic "\0asm", then version 0x0D and layer 1, each two bytes with the low one first.
    std::vector<std::uint8_t> bytes = {0x00, 0x61, 0x73, 0x6D, 0x0D, 0x00, 0x01, 0x00};
    // Filling up to at least the header's eight bytes and then cutting to `size` lets a test ask
    // for a truncated header: size 4 leaves just the magic, size 64 adds 56 filler bytes.
    bytes.resize(std::max<std::size_t>(size, bytes.size()), 0x2A);
    bytes.resize(size);
    return bytes;
}

std::vector<std::uint8_t> core_module_bytes() { return {0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00}; }

void write_plugin(const fs::path& folder, const std::string& id, const std::string& manifest,
                  const std::optional<std::vector<std::uint8_t>>& wasm) {
    fs::create_directories(folder / id);
    std::ofstream(folder / id / "manifest.toml", std::ios::binary) << manifest;
    // Without `wasm` nothing is written here, and a plugin.wasm from an earlier call stays.
    if (wasm) write_file(folder / id / "plugin.wasm", *wasm);
}

namespace {

struct ZipSpecEntry {
    std::string name;
    std::optional<std::string> file;
    std::optional<std::string> text;
    std::optional<std::uint64_t> size;
    std::optional<std::string> link;
};

// Absent members are left out of the JSON, so an entry carries just the sources it was given.
constexpr auto describe(wire::Tag<ZipSpecEntry>) {
    using T = ZipSpecEntry;
    return wire::record<T>("ZipSpecEntry", wire::field("name", &T::name),
                           wire::field("file", &T::file).omitted_if_absent(),
                           wire::field("text", &T::text).omitted_if_absent(),
                           wire::field("size", &T::size).omitted_if_absent(),
                           wire::field("link", &T::link).omitted_if_absent());
}

}  // namespace

void make_zip(const fs::path& out, const std::vector<ZipEntry>& entries) {
    TempDir dir;
    std::vector<ZipSpecEntry> spec;
    for (const ZipEntry& e : entries) {
        spec.push_back({e.name, e.file ? std::optional<std::string>(e.file->string()) : std::nullopt, e.text, e.size,
                        e.link});
    }
    std::ofstream(dir.path() / "spec.json") << wire::to_json(spec);
    const auto ran = run(Launch{{"python3", (source_dir() / "tests/support/peers/make_zip.py").string(), out.string(),
                                 (dir.path() / "spec.json").string()},
                                {},
                                dir.path() / "out",
                                dir.path() / "err"});
    // ASSERT returns from this function alone; the caller runs on unless it checks for the failure
    // itself.
    ASSERT_EQ(ran.status, 0) << ran.err;
}

std::string b3sum_of(const fs::path& file) {
    TempDir dir;
    const auto ran = run(Launch{{"b3sum", "--no-names", file.string()}, {}, dir.path() / "out", dir.path() / "err"});
    // EXPECT, since ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(ran.status, 0) << ran.err;
    return ran.out;
}

}  // namespace larkspin::test
