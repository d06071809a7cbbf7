/*
 * Compares committed WebAssembly component fixtures with the plug-in worlds that the program
 * knows, and pins the table of those worlds. The helper check reads a fixture, decodes it,
 * elaborates its shape, looks the world up and compares the exported interface; the first stage
 * that fails supplies the answer as text. The first test runs pairs of fixture and world through
 * that chain, so it covers the wording of the errors as well as the verdict. The second reads the
 * table directly, without a fixture.
 */
#include "core/plugins/world_types.hpp"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "core/wasm/component/decoder.hpp"
#include "core/wasm/component/elaborate.hpp"
#include "support/dirs.hpp"

namespace larkspin::plugins {
namespace {

// What checking the committed test plug-in `fixture` against `world` answers.
std::string check(const std::string& fixture, std::string_view world)
{
    // Paths start at the source directory, so the result doesn't depend on where the test binary
    // is started. A file that can't be opened yields no bytes here and is left for the decoder to
    // judge.
    std::ifstream in(test::source_dir() / "tests/fixtures/plugins" / (fixture + ".wasm"), std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto decoded = wasm::component::decode_component(bytes);
    if (!decoded)
        return decoded.error().text();
    auto shape = wasm::component::elaborate(*decoded);
    if (!shape)
        return shape.error().text;
    // The world is looked up after decoding and elaboration, so a broken fixture reports its own
    // error even when the world is unknown too.
    const WorldTypes* types = find_world_types(world);
    if (!types)
        return "no such world";
    auto checked = wasm::component::check_exported_interface(*shape, types->interface_name, types->functions);
    return checked ? "ok" : checked.error();
}

TEST(WorldTypes, ComponentsAreCheckedAgainstTheWorldTheirManifestNames)
{
    struct Case {
        const char* fixture;
        std::string_view world;
        std::string text;
    };
    // The record text shared by the two mismatch cases below. Both expect this side unchanged and
    // differ in what was found: source_u64 has duration-ms as u64, source_swapped has title before
    // id. Field order is therefore part of a record's type.
    const std::string track_expected =
        "record { id: string, title: string, artist: string, album: option<string>, duration-ms: u32, "
        "artwork-url: option<string>, icy-url: option<string> }";
    const Case cases[] = {
        {"source", "larkspin:source/v1", "ok"},
        {"canvas", "larkspin:canvas/v1", "ok"},
        {"source_http", "larkspin:source/v1", "ok"},
        {"canvas", "larkspin:source/v1", "no exported instance named `larkspin:source/provider@1.0.0`"},
        {"source", "larkspin:metadata/v3", "no exported instance named `larkspin:metadata/enricher@3.0.0`"},
        {"source_no_stream_url", "larkspin:source/v1",
         "instance export `larkspin:source/provider@1.0.0` does not have export `stream-url`"},
        {"source_u64", "larkspin:source/v1",
         "type mismatch for function `resolve` of `larkspin:source/provider@1.0.0`: expected func(query: string) -> "
         "result<list<" + track_expected + ">, string>, found func(query: string) -> result<list<record { id: string, "
         "title: string, artist: string, album: option<string>, duration-ms: u64, artwork-url: option<string>, "
         "icy-url: option<string> }>, string>"},
        {"source_swapped", "larkspin:source/v1",
         "type mismatch for function `resolve` of `larkspin:source/provider@1.0.0`: expected func(query: string) -> "
         "result<list<" + track_expected + ">, string>, found func(query: string) -> result<list<record { title: "
         "string, id: string, artist: string, album: option<string>, duration-ms: u32, artwork-url: option<string>, "
         "icy-url: option<string> }>, string>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(check(c.fixture, c.world), c.text) << c.fixture << " as " << c.world;
}

TEST(WorldTypes, EveryManifestWorldHasItsInterfaceAndFunctions)
{
    const std::pair<std::string_view, std::vector<std::string_view>> expected[] = {
        {"larkspin:ui/v1", {"manifest", "render", "on-event"}},
        {"larkspin:canvas/v1", {"track-canvas"}},
        {"larkspin:source/v1", {"list-entries", "resolve", "stream-url"}},
        {"larkspin:metadata/v1", {"artist-info", "album-info", "lyrics"}},
        {"larkspin:metadata/v2", {"artist-info", "album-info", "lyrics"}},
        {"larkspin:metadata/v3", {"artist-info", "album-info", "lyrics"}},
    };
    // Equal counts make the loop below cover the whole table: a world added without a row here
    // fails at this line.
    ASSERT_EQ(world_types().size(), std::size(expected));
    for (const auto& [world, functions] : expected) {
        const WorldTypes* w = find_world_types(world);
        // Must stop the test on null, because w is dereferenced just below.
        ASSERT_NE(w, nullptr) << world;
        std::vector<std::string_view> names;
        for (const auto& f : w->functions)
            names.push_back(f.name);
        // Compares vectors, so the order of the functions counts as well as their names.
        EXPECT_EQ(names, functions) << world;
    }
    // Index 2 is lyrics, as the row for metadata/v3 above lists it. The full text pins the nested
    // records, options and enum cases, which a comparison of names would miss.
    EXPECT_EQ(func_type_text(find_world_types("larkspin:metadata/v3")->functions[2].type),
              "func(query: record { artist: string, title: string, album: option<string>, duration-ms: option<u32>, "
              "isrc: option<string> }) -> result<option<record { primary: record { content: string, format: enum { "
              "plain, lrc, enhanced-lrc, ttml }, language: option<string> }, associated: list<record { kind: enum { "
              "translation, pronunciation }, document: record { content: string, format: enum { plain, lrc, "
              "enhanced-lrc, ttml }, language: option<string> } }> }>, string>");
    EXPECT_EQ(find_world_types("larkspin:video/v1"), nullptr);
}

}  // namespace
}  // namespace larkspin::plugins
