#pragma once
// Plug-in folders and archives for tests: manifests, component files by their
// header, plug-in folders on disk and zip archives made by python's zipfile.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace larkspin::test {

// A manifest with the five required fields; `extra` goes inside [plugin] when
// it starts with a key, and may open further tables.
std::string plugin_manifest(const std::string& id, const std::string& name = "Plug", const std::string& version = "1.0.0",
                            const std::string& world = "larkspin:source/v1", const std::string& extra = "");

// `size` bytes that start as a WebAssembly component (layer 1).
std::vector<std::uint8_t> component_bytes(std::size_t size = 64);
// Eight bytes of a core module's header (version 1, layer 0).
std::vector<std::uint8_t> core_module_bytes();

// `folder`/`id` with "manifest.toml" and, when given, "plugin.wasm".
void write_plugin(const std::filesystem::path& folder, const std::string& id, const std::string& manifest,
                  const std::optional<std::vector<std::uint8_t>>& wasm = component_bytes());

struct ZipEntry {
    std::string name;
    std::optional<std::filesystem::path> file;  // bytes from this file
    std::optional<std::string> text;            // or this text
    std::optional<std::uint64_t> size;          // or this many pattern bytes
    std::optional<std::string> link;            // or a symbolic link to this target
};
inline ZipEntry zip_text(std::string name, std::string text) { return {std::move(name), {}, std::move(text), {}, {}}; }
inline ZipEntry zip_file(std::string name, std::filesystem::path file) { return {std::move(name), std::move(file), {}, {}, {}}; }
inline ZipEntry zip_sized(std::string name, std::uint64_t size) { return {std::move(name), {}, {}, size, {}}; }
inline ZipEntry zip_link(std::string name, std::string target) { return {std::move(name), {}, {}, {}, std::move(target)}; }

// Writes the archive; fails the calling test when python cannot.
void make_zip(const std::filesystem::path& out, const std::vector<ZipEntry>& entries);

// The BLAKE3 digest of a file as `b3sum` prints it.
std::string b3sum_of(const std::filesystem::path& file);

}  // namespace larkspin::test
