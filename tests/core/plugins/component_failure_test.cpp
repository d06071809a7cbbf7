/*
 * Checks how a plug-in's `plugin.wasm` is judged by its first bytes, and which folder an id leads
 * to. SetUp() lays out a user folder and a bundled folder in a temporary directory, with put()
 * writing one small file per plug-in id. The table test then runs manage::probe_wasm() over those
 * ids and compares the failure code and text, so a row and its file in SetUp() must change
 * together. The last test asks plugin_paths::wasm_path() directly and compares paths without
 * reading a file.
 */
#include "core/plugins/component_failure.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/byte_files.hpp"
#include "support/png_fixture.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::plugins {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

// Eight bytes: four that the WebAssembly cases share, then the version and the layer, two bytes
// each with the low byte first.
const Bytes kComponentHeader = {0x00, 0x61, 0x73, 0x6D, 0x0D, 0x00, 0x01, 0x00};

// The header followed by a little body, as a real file has.
Bytes wasm_file(Bytes header) {
    // `header` is a copy, so kComponentHeader stays as it is. The extra bytes make the file longer
    // than its header, which a probe must accept.
    header.insert(header.end(), {0x01, 0x04, 0x01, 0x60, 0x00, 0x00});
    return header;
}

// A real file of another type. It is longer than eight bytes, so it is refused for its content and
// not for its length.
Bytes png_bytes() {
    const std::string png = test::solid_png(2, 2, {200, 10, 10, 255});
    return Bytes(png.begin(), png.end());
}

// Expected when the leading bytes are wrong and also when there are too few of them to tell, as
// for the empty file and the FIFO.
const std::string kNotWasmDetail =
    "plugin.wasm is not a WebAssembly binary \u2014 the host cannot load this file; the download may be "
    "incomplete, or the wrong asset may have been published under this name";

// Expected when the file starts as WebAssembly but its version and layer are neither those of a
// core module nor a component's layer.
std::string unknown_encoding_detail(int version, int layer) {
    return "plugin.wasm is a WebAssembly binary in an unknown encoding (version " + std::to_string(version) +
           ", layer " + std::to_string(layer) +
           ") \u2014 the host cannot load this encoding; the plugin may need a newer Larkspin, or the file may be "
           "truncated";
}

// A user plug-in folder and a folder of plug-ins that come with the program, with one
// plug-in folder per case.
class ComponentFailureTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(user());
        fs::create_directories(bundled());
        put(user(), "component", wasm_file(kComponentHeader));
        // With layer 1 the version does not matter: FF FF passes as well as 0D 00.
        put(user(), "component-any-version", wasm_file({0x00, 0x61, 0x73, 0x6D, 0xFF, 0xFF, 0x01, 0x00}));
        put(user(), "core-module", wasm_file({0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00}));
        put(user(), "version-two", wasm_file({0x00, 0x61, 0x73, 0x6D, 0x02, 0x00, 0x00, 0x00}));
        // The bytes 00 01 are version 256. Reading just the low byte would report version 0, so
        // this case covers the second one.
        put(user(), "version-high-byte", wasm_file({0x00, 0x61, 0x73, 0x6D, 0x00, 0x01, 0x00, 0x00}));
        put(user(), "layer-two", wasm_file({0x00, 0x61, 0x73, 0x6D, 0x0D, 0x00, 0x02, 0x00}));
        put(user(), "picture", png_bytes());
        // The component header without its last byte: what is there matches, but the layer is
        // incomplete.
        put(user(), "seven-bytes", Bytes(kComponentHeader.begin(), kComponentHeader.end() - 1));
        put(user(), "empty", {});
        fs::create_directories(user() / "no-component");
        // Here `plugin.wasm` is itself a folder, so the path exists but reading it fails with
        // EISDIR, unlike the ENOENT of "no-component".
        fs::create_directories(user() / "folder-component" / "plugin.wasm");
        fs::create_directories(user() / "fifo");
        // No writer ever opens this FIFO, so a plain blocking open would hang the test.
        ASSERT_EQ(::mkfifo((user() / "fifo" / "plugin.wasm").c_str(), 0600), 0);
        // The user's copy of the bundled plug-in is broken, the program's copy is fine:
        // which one is checked shows which folder was used.
        put(user(), "web-radio", png_bytes());
        put(bundled(), "web-radio", wasm_file(kComponentHeader));
        put(bundled(), "lyrics-x", wasm_file(kComponentHeader));
        // Lies beside the user folder, exactly where "../escaped" would lead. If the probe joined
        // that id to the path, it would find this picture and report a failure; the table expects
        // none.
        put(fs::path(dir_.path()), "escaped", png_bytes());
    }

    fs::path user() const { return dir_.path() / "user"; }
    fs::path bundled() const { return dir_.path() / "bundled"; }

    static void put(const fs::path& base, const std::string& id, const Bytes& bytes) {
        fs::create_directories(base / id);
        test::write_file(base / id / "plugin.wasm", bytes);
    }

private:
    test::TempDir dir_;
};

struct ComponentCase {
    std::string id;
    bool bundled_configured;
    std::optional<PluginFailureCode> code;  // none: no failure expected
    std::string detail;                     // exact text; empty: only the start is checked
    std::string detail_start;
};

TEST_F(ComponentFailureTest, ChecksTheRightFileAndNamesWhatItIs) {
    // "web-radio" appears twice: with the bundled folder configured the good copy is probed,
    // without it the user's picture. "lyrics-x" exists only in the bundled folder and is still
    // reported as not found. The length 9 in the last row keeps the zero byte and the x, which a
    // plain literal would lose.
    const std::vector<ComponentCase> cases = {
        {"component", false, std::nullopt, "", ""},
        {"component-any-version", false, std::nullopt, "", ""},
        {"core-module", false, PluginFailureCode::NotAComponent, "",
         "plugin.wasm is a core WebAssembly module, not a component \u2014 "},
        {"version-two", false, PluginFailureCode::NotAComponent, unknown_encoding_detail(2, 0), ""},
        {"version-high-byte", false, PluginFailureCode::NotAComponent, unknown_encoding_detail(256, 0), ""},
        {"layer-two", false, PluginFailureCode::NotAComponent, unknown_encoding_detail(13, 2), ""},
        {"picture", false, PluginFailureCode::NotAComponent, kNotWasmDetail, ""},
        {"seven-bytes", false, PluginFailureCode::NotAComponent, kNotWasmDetail, ""},
        {"empty", false, PluginFailureCode::NotAComponent, kNotWasmDetail, ""},
        {"fifo", false, PluginFailureCode::NotAComponent, kNotWasmDetail, ""},
        {"no-component", false, PluginFailureCode::Unreadable, "io: No such file or directory (os error 2)", ""},
        {"not-installed", true, PluginFailureCode::Unreadable, "io: No such file or directory (os error 2)", ""},
        {"folder-component", false, PluginFailureCode::Unreadable, "io: Is a directory (os error 21)", ""},
        {"web-radio", true, std::nullopt, "", ""},
        {"web-radio", false, PluginFailureCode::NotAComponent, kNotWasmDetail, ""},
        // Only the one bundled id is looked for in the program's folder.
        {"lyrics-x", true, PluginFailureCode::Unreadable, "io: No such file or directory (os error 2)", ""},
        // Ids that are not one plain path component are left to the manifest check.
        {"../escaped", false, std::nullopt, "", ""},
        {"..", false, std::nullopt, "", ""},
        {".", false, std::nullopt, "", ""},
        {"", false, std::nullopt, "", ""},
        {"picture/", false, std::nullopt, "", ""},
        {std::string("picture\0x", 9), false, std::nullopt, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id + (c.bundled_configured ? " (bundled folder configured)" : ""));
        PluginFolders folders{user(), std::nullopt};
        if (c.bundled_configured) folders.bundled_dir = bundled();
        const auto failure = manage::probe_wasm(folders, c.id);
        // Both sides must agree on whether there is a failure. After this, an empty `failure`
        // means that none was expected, and the row is done.
        ASSERT_EQ(failure.has_value(), c.code.has_value()) << (failure ? failure->detail : "");
        if (!failure) continue;
        EXPECT_EQ(failure->code, *c.code);
        if (!c.detail.empty()) {
            EXPECT_EQ(failure->detail, c.detail);
        }
        if (!c.detail_start.empty()) {
            EXPECT_TRUE(failure->detail.starts_with(c.detail_start)) << failure->detail;
            // Some explanation has to follow the fixed start; the start alone would not pass.
            EXPECT_GT(failure->detail.size(), c.detail_start.size());
        }
    }
}

TEST_F(ComponentFailureTest, PathOfTheBundledPluginFollowsTheConfiguredFolder) {
    // value() throws if the id is refused, which also fails the test. The third line shows that
    // the id is compared with its case: "Web-Radio" is an ordinary user plug-in, and its path is
    // returned although SetUp() makes no such folder.
    EXPECT_EQ(plugin_paths::wasm_path({user(), bundled()}, "web-radio").value(), bundled() / "web-radio" / "plugin.wasm");
    EXPECT_EQ(plugin_paths::wasm_path({user(), std::nullopt}, "web-radio").value(), user() / "web-radio" / "plugin.wasm");
    EXPECT_EQ(plugin_paths::wasm_path({user(), bundled()}, "Web-Radio").value(), user() / "Web-Radio" / "plugin.wasm");
    const auto refused = plugin_paths::wasm_path({user(), bundled()}, "a/b");
    ASSERT_FALSE(refused);
    // get_if gives null when the error holds another alternative, so the pointer is checked before
    // it is used.
    const auto* invalid = std::get_if<PluginError::InvalidId>(&refused.error().value);
    ASSERT_NE(invalid, nullptr);
    EXPECT_EQ(invalid->id, "a/b");
    EXPECT_EQ(PluginFailure::from_load_error(refused.error()).detail, "invalid plugin id: a/b");
}

}  // namespace
}  // namespace larkspin::plugins
