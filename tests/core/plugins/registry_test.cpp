// Reading the plug-in registry: object and array forms, defaults, and the
// refusals that make a source's document unusable.
#include "core/plugins/registry.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/wire/codec.hpp"

namespace larkspin::plugins {
namespace {

// The span only views the characters of text, which has to live until from_json returns. A refusal
// comes back as the message itself.
tl::expected<Registry, std::string> read(const std::string& text) {
    return Registry::from_json(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Holds only the members an entry must have. The helpers below search for exact pieces of this
// text, so its spacing and member order matter to them.
const std::string kEntry =
    R"({"id":"lyrics-x","name":"Lyrics X","description":"D","author":"A","repo":"acme/lyrics-x",)"
    R"("world":"larkspin:metadata/v2","version":"1.0.0","blake3":"ab","permissions":{}})";

// The argument is placed between the brackets as it is, so it may also hold several entries joined
// by commas.
std::string document(const std::string& entry) { return R"({"schema_version":1,"plugins":[)" + entry + "]}"; }

// The value is raw JSON and not a string to be quoted, which lets a case put null, a number or an
// array there.
std::string replace_description(std::string entry, const std::string& value) {
    const std::string from = R"("description":"D")";
    entry.replace(entry.find(from), from.size(), "\"description\":" + value);
    return entry;
}

// The member must be given with its leading comma, or the entry is no longer valid JSON and would
// be refused for the wrong reason. A member that is not found makes replace throw.
std::string without(std::string entry, const std::string& member) {
    entry.replace(entry.find(member), member.size(), "");
    return entry;
}

TEST(Registry, ReadsEntriesWithTheirDefaults) {
    const auto r = read(document(kEntry));
    ASSERT_TRUE(r) << r.error();
    const RegistryEntry& e = r->plugins.at(0);
    EXPECT_EQ(e.id, "lyrics-x");
    EXPECT_EQ(e.description, LocalizedString("D"));
    EXPECT_FALSE(e.description_i18n || e.homepage || e.asset || e.download_url || e.min_app_version);
    EXPECT_TRUE(e.tags.empty());
    EXPECT_FALSE(e.official);
    EXPECT_EQ(e.permissions, RegistryPermissions{});

    // The same entry with every optional text null reads the same.
    std::string nulls = kEntry;
    // Inserted just before the closing brace. The unknown member "licence" goes in as well and
    // must be ignored, since the entry has to equal the one read without it.
    nulls.insert(nulls.size() - 1, R"(,"description_i18n":null,"homepage":null,"asset":null,"download_url":null,)"
                                   R"("min_app_version":null,"licence":"MIT")");
    const auto n = read(document(nulls));
    ASSERT_TRUE(n) << n.error();
    EXPECT_EQ(n->plugins.at(0), e);
}

TEST(Registry, AcceptsAndRefusesDocuments) {
    struct Case {
        std::string text;
        bool reads;
        // Left empty where only the refusal counts and its wording is not checked.
        std::string message;  // a part of the refusal
    };
    // In array form members are told apart by position, so absent optional texts need a null to
    // hold their place. Permissions come thirteenth and are required, which is why twelve elements
    // are refused.
    std::string twelve = R"(["lyrics-x","Lyrics X","D",null,"A","acme/x",null,"larkspin:ui/v1","1.0.0","ab",null,null])";
    // Replaces the closing bracket with empty permissions and a new bracket. The remaining three
    // of the sixteen elements may be left off the end and take their defaults.
    std::string thirteen = twelve.substr(0, twelve.size() - 1) + ",{}]";
    // The version must be a whole number that fits 32 unsigned bits: 4294967295 reads, while
    // 4294967296, -1 and 1.0 do not. Reading does not compare it with a supported version. Leaving
    // out a member that has a default is accepted, but writing null for plugins, tags or official
    // is not. One broken entry refuses the whole document, even after a good one.
    const Case cases[] = {
        {R"({"schema_version":1})", true, ""},
        {R"({"plugins":[]})", false, "missing field `schema_version`"},
        {R"({"schema_version":1,"plugins":null})", false, "invalid type: null"},
        {"[1]", true, ""},
        {"[]", false, "invalid length 0, expected struct Registry with 2 elements"},
        {R"({"schema_version":1.0})", false, ""},
        {R"({"schema_version":-1})", false, ""},
        {R"({"schema_version":4294967296})", false, ""},
        {R"({"schema_version":"1"})", false, ""},
        {R"({"schema_version":4294967295})", true, ""},
        {document(R"({"id":"x","name":"X","description":{"en":"E","fr":"F"},"author":"A","repo":"r","world":"w",)"
                  R"("version":"1","blake3":"b","permissions":[]})"),
         true, ""},
        {document(replace_description(kEntry, "null")), false, "data did not match any variant of untagged enum LocalizedString"},
        {document(replace_description(kEntry, "7")), false, "data did not match any variant of untagged enum LocalizedString"},
        {document(replace_description(kEntry, "[\"a\"]")), false, "data did not match any variant of untagged enum LocalizedString"},
        {document(replace_description(kEntry, "{\"en\":1}")), false, "data did not match any variant of untagged enum LocalizedString"},
        {document(without(kEntry, R"(,"blake3":"ab")")), false, "missing field `blake3`"},
        {document(without(kEntry, R"(,"permissions":{})")), false, "missing field `permissions`"},
        {document(kEntry.substr(0, kEntry.size() - 1) + R"(,"tags":null})"), false, "invalid type: null"},
        {document(kEntry.substr(0, kEntry.size() - 1) + R"(,"official":null})"), false, "invalid type: null"},
        {document(kEntry.substr(0, kEntry.size() - 1) + R"(,"id":"again"})"), false, "duplicate field `id`"},
        {document(thirteen), true, ""},
        {document(twelve), false, "invalid length 12, expected struct RegistryEntry with 16 elements"},
        {document(R"(["lyrics-x","Lyrics X","D",null])"), false,
         "invalid length 4, expected struct RegistryEntry with 16 elements"},
        {document(kEntry + R"(,{"id":"broken"})"), false, "missing field"},
        {document("7"), false, "expected struct RegistryEntry"},
    };
    for (const Case& c : cases) {
        const auto r = read(c.text);
        // On a mismatch the output shows the reader's message, or "read" when a document was
        // wrongly accepted.
        EXPECT_EQ(r.has_value(), c.reads) << c.text << ": " << (r ? "read" : r.error());
        if (!r && !c.message.empty()) {
            EXPECT_NE(r.error().find(c.message), std::string::npos) << r.error();
        }
    }
    // Read again outside the loop, which only asks whether a document reads, to check that the
    // elements left off the end got their defaults.
    const auto thirteen_read = read(document(thirteen));
    ASSERT_TRUE(thirteen_read);
    EXPECT_FALSE(thirteen_read->plugins.at(0).official);
    EXPECT_FALSE(thirteen_read->plugins.at(0).min_app_version);
}

// A repeated language in the translations is accepted and the last one wins, unlike a repeated
// member of the entry itself, such as a second "id", which is refused.
TEST(Registry, TranslationsKeepTheLaterDuplicate) {
    std::string entry = kEntry;
    entry.insert(entry.size() - 1, R"(,"description_i18n":{"fr":"Un","fr":"Deux"})");
    const auto r = read(document(entry));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->plugins.at(0).description_i18n->at("fr"), "Deux");
}

}  // namespace
}  // namespace larkspin::plugins
