/*
 * Checks the record that describes an installed plug-in to the interface. A manifest is built in
 * code, passed to manage::plugin_info with the enabled flag and an optional failure, and the
 * result is compared as JSON, so key order and null values are tested along with the contents. The
 * last test looks at the two values that are worked out and not copied: whether the plug-in is
 * bundled and whether it has options.
 */
#include "core/plugins/plugin_info.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/wire/codec.hpp"

namespace larkspin::plugins {
namespace {

OptionDecl text_option(std::string key) { return OptionDecl{std::move(key), "text", LocalizedString("Key"), {}, {}, {}, false}; }

Manifest full_manifest() {
    Manifest m;
    m.plugin.id = "lyrics-x";
    m.plugin.name = "Lyrics X";
    m.plugin.version = "1.2.0";
    m.plugin.author = "Ada";
    m.plugin.world = "lyrics-provider";
    m.plugin.description = LocalizedString(LanguageTexts{{"de", "Findet Liedtexte"}, {"en", "Finds lyrics"}});
    m.plugin.homepage = "https://example.org/lyrics-x";
    m.plugin.license = "MIT";
    m.plugin.provides = {"lyrics", "synced-lyrics"};
    // Filled by position: the hosts, then storage read, storage state and library artists. The
    // flags alternate, so swapping two neighbours would show in the JSON.
    m.permissions = {{"api.example.org", "cdn.example.org"}, true, false, true};
    // One asset has a description and a hash, the other neither. The record carries the file name
    // and description but leaves the hash out.
    m.assets = {{"icon.png", "The icon", std::string(64, 'a')}, {"notes.txt", std::nullopt, std::nullopt}};
    m.options = {text_option("api_key")};
    return m;
}

TEST(InstalledPluginRecord, CarriesTheManifestInFieldOrder) {
    const InstalledPlugin info = manage::plugin_info(full_manifest(), true, std::nullopt);
    EXPECT_EQ(wire::to_json(info),
              R"({"id":"lyrics-x","name":"Lyrics X","version":"1.2.0","author":"Ada","world":"lyrics-provider",)"
              R"("description":{"de":"Findet Liedtexte","en":"Finds lyrics"},"homepage":"https://example.org/lyrics-x","license":"MIT",)"
              R"("provides":["lyrics","synced-lyrics"],)"
              R"("permissions":{"http":["api.example.org","cdn.example.org"],"storageRead":true,)"
              R"("storageState":false,"libraryReadArtists":true},)"
              R"("assets":[{"filename":"icon.png","description":"The icon"},)"
              R"({"filename":"notes.txt","description":null}],)"
              R"("enabled":true,"bundled":false,"hasOptions":true,"failure":null})");
}

TEST(InstalledPluginRecord, MissingTextsAreNullAndTheFailureIsCarried) {
    Manifest m;
    m.plugin.id = "bare";
    m.plugin.name = "Bare";
    m.plugin.version = "0.1.0";
    // An author that is present but empty must stay an empty string, while the optional texts left
    // unset become null.
    m.plugin.author = "";
    m.plugin.world = "metadata-provider";
    const PluginFailure failure{PluginFailureCode::TooLarge, "plugin.wasm too large: at least 9 bytes (max 8)"};
    const InstalledPlugin info = manage::plugin_info(std::move(m), false, failure);
    // The raw string that holds the failure needs its own delimiter j, because the detail ends in
    // a bracket followed by a quote, which would close a plain raw string early.
    EXPECT_EQ(wire::to_json(info),
              R"({"id":"bare","name":"Bare","version":"0.1.0","author":"","world":"metadata-provider",)"
              R"("description":null,"homepage":null,"license":null,"provides":[],)"
              R"("permissions":{"http":[],"storageRead":false,"storageState":false,"libraryReadArtists":false},)"
              R"("assets":[],"enabled":false,"bundled":false,"hasOptions":false,)"
              R"j("failure":{"code":"too-large","detail":"plugin.wasm too large: at least 9 bytes (max 8)"}})j");
}

TEST(InstalledPluginRecord, BundledOnlyForTheExactIdAndOptionsByPresence) {
    struct Case {
        std::string id;
        std::size_t options;
        bool bundled;
        bool has_options;
    };
    // Being bundled depends on the whole id, case included: "Web-Radio", "web-radio2" and
    // "web-radi" each miss by a little. The option count varies apart from the id, to show that
    // neither value affects the other.
    const std::vector<Case> cases = {
        {"web-radio", 0, true, false},  {"web-radio", 1, true, true},   {"Web-Radio", 0, false, false},
        {"web-radio2", 3, false, true}, {"web-radi", 0, false, false},  {"lyrics-x", 1, false, true},
    };
    for (const auto& c : cases) {
        // Built anew in each round, because the manifest is moved into plugin_info below.
        Manifest m = full_manifest();
        m.plugin.id = c.id;
        // Copies with the same key are enough, as only the presence of options matters here.
        m.options.assign(c.options, text_option("k"));
        const InstalledPlugin info = manage::plugin_info(std::move(m), true, std::nullopt);
        EXPECT_EQ(info.bundled, c.bundled) << c.id;
        EXPECT_EQ(info.has_options, c.has_options) << c.id << " with " << c.options << " options";
        EXPECT_EQ(info.id, c.id);
    }
}

}  // namespace
}  // namespace larkspin::plugins
