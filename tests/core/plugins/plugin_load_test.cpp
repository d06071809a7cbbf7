// The file steps of loading a plug-in: the manifest, the id against its folder,
// the component under its size cap and by its header; and the record of the
// last failed load.
#include "core/plugins/plugin_load.hpp"

#include <gtest/gtest.h>

#include "support/byte_files.hpp"
#include "support/plugin_packages.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::plugins {
namespace {

namespace fs = std::filesystem;

TEST(PluginLoad, EachStepRefusesWithItsTextAndCode) {
    test::TempDir tmp;
    const PluginFolders folders{tmp.path() / "plugins", std::nullopt, tmp.path() / "data"};
    // Folder name and manifest id are given separately so that they can disagree. Passing no bytes
    // leaves plugin.wasm out of the folder.
    auto put = [&](const std::string& folder, const std::string& id, std::optional<std::vector<std::uint8_t>> wasm) {
        test::write_plugin(folders.plugins_dir, folder, test::plugin_manifest(id), std::move(wasm));
    };
    // The limit is inclusive: a component of exactly this size loads, and one byte more is
    // refused.
    put("exact", "exact", test::component_bytes(kMaxComponentBytes));
    put("big", "big", test::component_bytes(kMaxComponentBytes + 1));
    put("dir", "dir", std::nullopt);
    // A folder takes the place of the component file, so opening by name finds something that is
    // not a regular file.
    fs::create_directories(folders.plugins_dir / "dir/plugin.wasm");
    put("missing", "missing", std::nullopt);
    put("short", "short", std::vector<std::uint8_t>(7, 0));
    put("core", "core", test::core_module_bytes());
    put("v2", "v2", std::vector<std::uint8_t>{0x00, 0x61, 0x73, 0x6D, 0x02, 0x00, 0x00, 0x00});
    // The component is fine here; only the id "foo" in the folder "bar" makes the load fail.
    put("bar", "foo", test::component_bytes());
    struct Case {
        std::string id;
        PluginFailureCode code;
        std::string text;  // a prefix of the failure's detail
    };
    // A file that cannot be found gives different codes depending on which one it is: without
    // plugin.wasm the plug-in is Unreadable, but without its folder the manifest fails first and
    // the code is Manifest. The id "../x" is refused as an id, not as a manifest that could not be
    // found.
    const Case cases[] = {
        {"big", PluginFailureCode::TooLarge, "plugin.wasm too large: at least 52428801 bytes (max 52428800)"},
        {"dir", PluginFailureCode::Unreadable, "plugin.wasm is not a regular file"},
        {"missing", PluginFailureCode::Unreadable, "io: No such file or directory"},
        {"short", PluginFailureCode::NotAComponent,
         "plugin.wasm is not a WebAssembly binary \u2014 the host cannot load this file; the download may be "
         "incomplete, or the wrong asset may have been published under this name"},
        {"core", PluginFailureCode::NotAComponent, "plugin.wasm is a core WebAssembly module, not a component \u2014 "},
        {"v2", PluginFailureCode::NotAComponent,
         "plugin.wasm is a WebAssembly binary in an unknown encoding (version 2, layer 0)"},
        {"bar", PluginFailureCode::Manifest, "manifest plugin.id foo does not match install dir bar \u2014 refusing to load"},
        {"absent", PluginFailureCode::Manifest, "manifest: manifest io: "},
        {"../x", PluginFailureCode::Manifest, "invalid plugin id: ../x"},
    };
    // Shared by the whole test: the loop fills it, and the checks at the end rely on the entries
    // for "big" and "dir".
    LoadFailures failures;
    for (const Case& c : cases) {
        const auto read = read_plugin_files(folders, c.id);
        ASSERT_FALSE(read) << c.id;
        const PluginFailure failure = PluginFailure::from_load_error(read.error());
        EXPECT_EQ(failure.code, c.code) << c.id;
        EXPECT_TRUE(failure.detail.starts_with(c.text)) << failure.detail;
        failures.record(c.id, tl::unexpected(read.error()));
    }
    // The core-module hint sends the author to the packaging step and names the
    // look-alike files that get published by mistake.
    const auto core = read_plugin_files(folders, "core");
    ASSERT_FALSE(core);
    const std::string hint = PluginFailure::from_load_error(core.error()).detail;
    // Only key phrases are checked, so the hint can be reworded around them.
    for (const char* words : {"component build", "packaging step", "dependency folder", ".wasm extension"}) {
        EXPECT_NE(hint.find(words), std::string::npos) << words << " in " << hint;
    }
    const auto exact = read_plugin_files(folders, "exact");
    ASSERT_TRUE(exact);
    // The whole component must arrive, not a part cut off by the size check.
    EXPECT_EQ(exact->component.size(), kMaxComponentBytes);

    // A later failure replaces the record; a success clears it.
    EXPECT_EQ(failures.get("big")->code, PluginFailureCode::TooLarge);
    failures.record("big", tl::unexpected(PluginError{PluginError::WasmNotRegularFile{}}));
    EXPECT_EQ(failures.get("big")->detail, "plugin.wasm is not a regular file");
    // An empty value is a successful result, so recording it removes the entry for this id.
    failures.record("big", {});
    EXPECT_FALSE(failures.get("big"));
    // Clearing drops an entry without any load result; "dir" still had its failure from the loop.
    failures.clear("dir");
    EXPECT_FALSE(failures.get("dir"));
}

}  // namespace
}  // namespace larkspin::plugins
