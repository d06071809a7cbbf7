// Reading plug-in manifests: the accepted forms, every refusal's text, the
// diagnostic forms the logs show and the translation merge rule.
#include "core/plugins/manifest.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/wire/codec.hpp"

namespace larkspin::plugins {
namespace {

const std::string kPlugin = R"(
schema_version = 1
[plugin]
id = "lyrics-plus"
name = "Lyrics Plus"
version = "1.0.0"
author = "Ada"
world = "larkspin:metadata/v2"
)";

// The minimal manifest with `extra` appended (tables after [plugin] extend it).
std::string with(const std::string& extra) { return kPlugin + extra; }

// Changes the first match only, in a copy, so the shared manifest stays as it is. The searched
// text must be present: otherwise find returns npos and replace throws std::out_of_range.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

TEST(Manifest, MinimalManifestReadsWithDefaults) {
    const auto m = Manifest::parse(kPlugin);
    // The assertion ends the test on a refusal, so the lines below can use the manifest without
    // checking again.
    ASSERT_TRUE(m) << m.error().to_string();
    EXPECT_EQ(m->plugin.id, "lyrics-plus");
    EXPECT_EQ(m->permissions, PluginPermissions{});
    EXPECT_TRUE(m->assets.empty());
    EXPECT_TRUE(m->options.empty());
    EXPECT_FALSE(m->plugin.description);
    EXPECT_TRUE(m->plugin.provides.empty());
}

// Unknown keys are placed at the top level, in [plugin] and in [permissions], since each of these
// must ignore them. The asset name "covers/a..b.png" must be accepted: two dots inside a longer
// name are not a step up to the parent folder.
TEST(Manifest, FullManifestReadsAndIgnoresUnknownKeys) {
    const auto m = Manifest::parse(R"(
schema_version = 1
future = "ignored"
[plugin]
id = "lyrics-plus-2"
name = "Lyrics Plus"
version = "1.0.0"
author = "Ada"
world = "larkspin:ui/v1"
description = "Finds lyrics"
description_i18n = { fr = "Trouve les paroles" }
homepage = "https://example.org"
license = "MIT"
provides = ["lyrics"]
colour = "blue"
[permissions]
http = ["https://api.example.org/**"]
storage_state = true
camera = true
[[assets]]
filename = "covers/a..b.png"
sha256 = "ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789"
[[options]]
key = "max_items"
type = "enum"
label = "Items"
label_i18n = { en = "Number of items", de = "Anzahl" }
choices = ["10", "20"]
default = "10"
[[options]]
key = "api-key"
type = "text"
label = { en = "Key" }
sensitive = true
)");
    ASSERT_TRUE(m) << m.error().to_string();
    // The plain description has no language of its own and is filed under "en" once a translation
    // table stands beside it.
    EXPECT_EQ(wire::to_json(*m->plugin.description), R"({"en":"Finds lyrics","fr":"Trouve les paroles"})");
    EXPECT_EQ(m->permissions.http, std::vector<std::string>{"https://api.example.org/**"});
    EXPECT_TRUE(m->permissions.storage_state);
    EXPECT_FALSE(m->permissions.storage_read);
    // The hash is written in capitals in the manifest and must be held in lower case.
    EXPECT_EQ(m->assets.at(0).sha256, "abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789");
    // Here the table has its own "en" text, so the plain label "Items" is dropped.
    EXPECT_EQ(wire::to_json(m->options.at(0).label), R"({"de":"Anzahl","en":"Number of items"})");
    EXPECT_EQ(m->options.at(0).default_value, "10");
    EXPECT_TRUE(m->options.at(1).sensitive);
    EXPECT_TRUE(m->offers_capability("lyrics"));
    // "album-info" is not in the provides list; the world alone does not make the plug-in offer
    // it.
    EXPECT_FALSE(m->offers_capability("album-info"));
}

// Every check with the text it shows and the form the logs show.
TEST(Manifest, RefusalsShowTheirTexts) {
    struct Case {
        std::string text;
        std::string shown;  // exact, or a prefix when `prefix`
        // Compared with debug() for exact rows only; rows that match by prefix leave it empty.
        std::string logged;
        // Set for faults raised while reading the TOML, whose texts go on after the part given
        // here, for example with the position.
        bool prefix = false;
    };
    // The leading line break lets this follow text that does not end its last line, as in the row
    // that joins an option and two assets.
    const std::string asset = "\n[[assets]]\nfilename = ";
    const std::string option = "\n[[options]]\nkey = ";
    // Rows come in near pairs that mark the edge of a rule. A hash of 63 digits fails on length,
    // and 63 digits plus a "g" fails on content. Schema version 2 is read and then refused as a
    // mismatch, while -1 already fails in the reader. The name '..\x.png' shows that a backslash
    // separates folders too; it is a TOML literal string, so the backslash stays single in the
    // shown text and is doubled only in the logged form.
    const Case cases[] = {
        {replaced(kPlugin, "schema_version = 1", "schema_version = 2"),
         "manifest schema_version mismatch: got 2, host supports 1", "SchemaVersionMismatch { got: 2, expected: 1 }"},
        {replaced(kPlugin, "\"lyrics-plus\"", "\"\""), "manifest plugin.id is empty", "EmptyId"},
        {replaced(kPlugin, "\"lyrics-plus\"", "\"Lyrics-Plus\""), "manifest plugin.id contains illegal character: L",
         "InvalidIdChar('L')"},
        {replaced(kPlugin, "\"lyrics-plus\"", "\"lyrics_plus\""), "manifest plugin.id contains illegal character: _",
         "InvalidIdChar('_')"},
        {replaced(kPlugin, "\"lyrics-plus\"", "\"lyrics\u00e9\""), "manifest plugin.id contains illegal character: \u00e9",
         "InvalidIdChar('\u00e9')"},
        {replaced(kPlugin, "metadata/v2\"", "metadata/v4\""), "manifest world unknown: larkspin:metadata/v4",
         "UnknownWorld(\"larkspin:metadata/v4\")"},
        {replaced(kPlugin, "metadata/v2\"", "metadata/v2 \""), "manifest world unknown: larkspin:metadata/v2 ",
         "UnknownWorld(\"larkspin:metadata/v2 \")"},
        {with("description = {}"), "manifest localized field plugin.description declares no language at all",
         "EmptyLocalizedMap(\"plugin.description\")"},
        {with("description_i18n = {}"), "manifest localized field plugin.description declares no language at all",
         "EmptyLocalizedMap(\"plugin.description\")"},
        {with(asset + "\"covers/../x.png\""), "manifest asset filename contains '..': covers/../x.png",
         "AssetEscape(\"covers/../x.png\")"},
        {with(asset + "'..\\x.png'"), "manifest asset filename contains '..': ..\\x.png", "AssetEscape(\"..\\\\x.png\")"},
        {with(asset + "\"\""), "manifest asset filename is empty", "EmptyAssetFilename"},
        {with(asset + "\"a.png\"\nsha256 = \"" + std::string(63, 'a') + "\""),
         "manifest asset sha256 must be 64 hex chars: \"" + std::string(63, 'a') + "\"",
         "InvalidAssetHash(\"" + std::string(63, 'a') + "\")"},
        {with(asset + "\"a.png\"\nsha256 = \"" + std::string(63, 'a') + "g\""),
         "manifest asset sha256 must be 64 hex chars: \"" + std::string(63, 'a') + "g\"",
         "InvalidAssetHash(\"" + std::string(63, 'a') + "g\")"},
        {with(option + "\"\"\ntype = \"text\"\nlabel = \"L\""), "manifest option key is empty", "EmptyOptionKey"},
        {with(option + "\"Max\"\ntype = \"text\"\nlabel = \"L\""),
         "manifest option key \"Max\" has invalid chars (allowed: a-z 0-9 _ -)", "InvalidOptionKey(\"Max\")"},
        {with(option + "\"k\"\ntype = \"Bool\"\nlabel = \"L\""), "manifest option \"k\" has unknown type \"Bool\"",
         "UnknownOptionType(\"k\", \"Bool\")"},
        {with(option + "\"k\"\ntype = \"number\"\nlabel = \"L\""), "manifest option \"k\" has unknown type \"number\"",
         "UnknownOptionType(\"k\", \"number\")"},
        {with(option + "\"k\"\ntype = \"enum\"\nlabel = \"L\""), "manifest enum option \"k\" declares no choices",
         "EnumOptionWithoutChoices(\"k\")"},
        {with(option + "\"k\"\ntype = \"text\"\nlabel = {}"),
         "manifest localized field options.k.label declares no language at all",
         "EmptyLocalizedMap(\"options.k.label\")"},
        {with(option + "\"k\"\ntype = \"text\"\nlabel = \"L\"\ndescription = {}"),
         "manifest localized field options.k.description declares no language at all",
         "EmptyLocalizedMap(\"options.k.description\")"},
        // A bad asset is reported before a bad option written earlier in the file;
        // of two bad assets the first.
        {with(option + "\"Bad\"\ntype = \"text\"\nlabel = \"L\"" + asset + "\"\"" + asset + "\"../x\""),
         "manifest asset filename is empty", "EmptyAssetFilename"},
        // The reader's own faults name the key.
        {"schema_version = 1\n", "manifest parse: missing field `plugin`", "", true},
        {replaced(kPlugin, "author = \"Ada\"\n", ""), "manifest parse: missing field `author`", "", true},
        {replaced(kPlugin, "schema_version = 1", "schema_version = -1"), "manifest parse: invalid value: integer `-1`",
         "", true},
        {replaced(kPlugin, "schema_version = 1", "schema_version = \"1\""), "manifest parse: invalid type: string", "",
         true},
        {with("description = 7"),
         "manifest parse: data did not match any variant of untagged enum LocalizedString for key `plugin.description`",
         "", true},
        {with(option + "\"k\"\ntype = \"text\"\nlabel = \"L\"\ndefault = true"),
         "manifest parse: invalid type: boolean, expected a string for key `options[0].default`", "", true},
        {"schema_version = \n", "manifest parse: ", "", true},
    };
    for (const Case& c : cases) {
        const auto m = Manifest::parse(c.text);
        // Stops at the first manifest that is wrongly accepted, because error() may only be called
        // on a refusal.
        ASSERT_FALSE(m) << c.text;
        if (c.prefix) {
            EXPECT_TRUE(m.error().to_string().starts_with(c.shown)) << m.error().to_string();
        } else {
            EXPECT_EQ(m.error().to_string(), c.shown);
            EXPECT_EQ(m.error().debug(), c.logged);
        }
    }
}

TEST(Manifest, ReaderFaultsCarryTheirPosition) {
    // With the author line gone there is no line to point at, so the fault is reported at the
    // table that lacks the key.
    const auto m = Manifest::parse(replaced(kPlugin, "author = \"Ada\"\n", ""));
    ASSERT_FALSE(m);
    EXPECT_NE(m.error().to_string().find("at line 3"), std::string::npos) << m.error().to_string();
    // The logged form wraps the reader's message in Toml(...) as a quoted string, so only its
    // start is compared.
    EXPECT_TRUE(m.error().debug().starts_with("Toml(\"missing field `author`")) << m.error().debug();
}

TEST(Manifest, TranslationsMergeByTheRule) {
    struct Case {
        std::string extra;
        std::string description;  // its JSON form, "none" for none
    };
    // A plain text becomes the "en" entry unless the table brings its own, and table entries win
    // language by language: { de = De, fr = Old } with { fr = New } gives De and New. The row with
    // an empty description and one translation is accepted, although an empty description alone is
    // refused, so the check for "no language at all" must run on the merged result.
    const Case cases[] = {
        {"description = \"Plain\"", R"("Plain")"},
        {"description = \"Plain\"\ndescription_i18n = { fr = \"Fr\" }", R"({"en":"Plain","fr":"Fr"})"},
        {"description = \"Plain\"\ndescription_i18n = { en = \"Mine\" }", R"({"en":"Mine"})"},
        {"description = { de = \"De\", fr = \"Old\" }\ndescription_i18n = { fr = \"New\" }", R"({"de":"De","fr":"New"})"},
        {"description_i18n = { fr = \"Fr\" }", R"({"fr":"Fr"})"},
        {"description = {}\ndescription_i18n = { fr = \"Fr\" }", R"({"fr":"Fr"})"},
        {"", "none"},
    };
    for (const Case& c : cases) {
        const auto m = Manifest::parse(with(c.extra));
        ASSERT_TRUE(m) << c.extra << ": " << m.error().to_string();
        // The word "none" stands in for an absent description, so that absence can be compared in
        // the same column as the JSON forms.
        EXPECT_EQ(m->plugin.description ? wire::to_json(*m->plugin.description) : "none", c.description) << c.extra;
    }
    // The rule itself, including an empty table.
    EXPECT_EQ(wire::to_json(*LocalizedString::merge_i18n(LocalizedString("P"), LanguageTexts{})), R"({"en":"P"})");
    // An empty table without a plain text gives a present but empty value, not an absent one.
    // Parsing depends on the difference: it refuses the empty map but accepts a manifest with no
    // description.
    EXPECT_EQ(wire::to_json(*LocalizedString::merge_i18n(std::nullopt, LanguageTexts{})), "{}");
    // Only when both sides are absent is there no value.
    EXPECT_FALSE(LocalizedString::merge_i18n(std::nullopt, std::nullopt));
}

TEST(Manifest, LoadReadsTheFileAndReportsIoFaults) {
    const auto missing = Manifest::load("/nonexistent/manifest.toml");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().to_string().starts_with("manifest io: ")) << missing.error().to_string();
    // Checks the kind as well as the text, since callers can tell a file that could not be read
    // from one that could not be parsed by the alternative held.
    EXPECT_TRUE(std::holds_alternative<ManifestError::Io>(missing.error().value));
}

TEST(Manifest, WorldNames) {
    // Versions belong to their world: metadata goes up to v3, the other three worlds have v1 only.
    for (const char* w : {"larkspin:ui/v1", "larkspin:canvas/v1", "larkspin:source/v1", "larkspin:metadata/v1",
                          "larkspin:metadata/v2", "larkspin:metadata/v3"}) {
        EXPECT_TRUE(manifest::is_known_world(w)) << w;
    }
    // The name must match exactly: a trailing blank or a capital letter makes it unknown, with no
    // trimming or case folding.
    for (const char* w : {"larkspin:metadata/v4", "larkspin:ui/v1 ", "Larkspin:ui/v1", ""}) {
        EXPECT_FALSE(manifest::is_known_world(w)) << w;
    }
}

}  // namespace
}  // namespace larkspin::plugins
