/*
 * Decodes component binaries and elaborates them into resolved imports and exports, using built
 * plug-in fixtures as well as components written out byte by byte. Most refusal tests go through
 * outcome(), which runs decoding and then elaboration and returns "ok" or the first error's text.
 * Others call the two steps themselves to look at definitions, types or error kinds. Truncated,
 * altered and too deeply nested input must end in an ordinary result.
 */
#include "core/wasm/component/decoder.hpp"

#include <gtest/gtest.h>

#include "core/wasm/component/elaborate.hpp"
#include "fixture_bytes.hpp"

namespace larkspin::wasm::component {
namespace {

// These fixtures must all load. The core_module fixture is left out because its test expects a
// refusal.
const char* const kFixtures[] = {"source", "source_u64",  "source_swapped", "source_no_stream_url",
                                 "source_http", "canvas", "source_wasi"};

// Decoding and elaborating, as a load does; the error text either way.
std::string outcome(std::span<const std::uint8_t> bytes)
{
    // Elaboration needs a decoded component, so a decoding error ends the attempt. The two steps
    // have different error types, and only their texts are comparable.
    auto decoded = decode_component(bytes);
    if (!decoded)
        return decoded.error().text();
    auto shape = elaborate(*decoded);
    return shape ? std::string("ok") : shape.error().text;
}

TEST(ComponentDecoder, KeepsTheCoreModulesOfTheSourceFixtureAsByteRangesBesideItsNestedComponent)
{
    const auto bytes = test::plugin_fixture("source");
    auto decoded = decode_component(bytes);
    ASSERT_TRUE(decoded) << decoded.error().text();
    int modules = 0, nested = 0;
    for (const Definition& d : decoded->definitions) {
        if (const auto* m = std::get_if<CoreModuleRange>(&d.value)) {
            ++modules;
            // The range is checked first, because the next lines read eight bytes at its offset.
            // Offsets count from the start of the whole component.
            ASSERT_LE(m->offset + m->size, bytes.size());
            // The header of a core module: the magic "\0asm" followed by version 1.
            EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + m->offset, bytes.begin() + m->offset + 8),
                      (std::vector<std::uint8_t>{0, 'a', 's', 'm', 1, 0, 0, 0}));
        }
        // Adds one for each definition that holds a component. Only the top level is counted, not
        // what lies inside the nested component.
        nested += std::holds_alternative<std::shared_ptr<const Component>>(d.value);
    }
    EXPECT_EQ(modules, 3);  // the plug-in's code, the import shim and its fixup
    EXPECT_EQ(nested, 1);   // the component that names the exported types
}

TEST(ComponentDecoder, TheSourceFixtureImportsTheLogInterfaceAndExportsItsProviderWithResolvedTypes)
{
    auto decoded = decode_component(test::plugin_fixture("source"));
    ASSERT_TRUE(decoded);
    auto shape = elaborate(*decoded);
    ASSERT_TRUE(shape) << shape.error().text;
    ASSERT_EQ(shape->imports.size(), 1u);
    EXPECT_EQ(shape->imports[0].name, "larkspin:host/log@1.0.0");
    const Item* emit = shape->imports[0].item.instance->find("emit");
    ASSERT_NE(emit, nullptr);
    EXPECT_EQ(func_type_text(*emit->func),
              "func(level: enum { trace, debug, info, warn, error }, message: string)");

    ASSERT_EQ(shape->exports.size(), 1u);
    EXPECT_EQ(shape->exports[0].name, "larkspin:source/provider@1.0.0");
    const InstanceType& provider = *shape->exports[0].item.instance;
    std::vector<std::string> names;
    for (const NamedItem& e : provider.exports)
        names.push_back(e.name);
    // The list keeps the order of declaration, with the two types before the functions that use
    // them.
    EXPECT_EQ(names, (std::vector<std::string>{"source-entry", "source-track", "list-entries", "resolve", "stream-url"}));
    // The text spells types out by structure, so source-track appears as its full record and not
    // by name.
    EXPECT_EQ(func_type_text(*provider.find("resolve")->func),
              "func(query: string) -> result<list<record { id: string, title: string, artist: string, album: "
              "option<string>, duration-ms: u32, artwork-url: option<string>, icy-url: option<string> }>, string>");
    EXPECT_EQ(func_type_text(*provider.find("list-entries")->func),
              "func() -> result<list<record { label: string, query: string, icon-url: option<string> }>, string>");
}

TEST(ComponentDecoder, EveryFixtureDecodesAndElaborates)
{
    for (const char* name : kFixtures)
        EXPECT_EQ(outcome(test::plugin_fixture(name)), "ok") << name;
}

TEST(ComponentDecoder, RefusesWhatIsNotAComponentByItsHeader)
{
    // The length is checked before the magic: seven correct bytes count as truncated, while the
    // eight GIF bytes get as far as the magic check. A component has 0x0d, 0, 1, 0 after the
    // magic, and a bare header is a valid empty component. Section contents start at offset 10,
    // after the id and a one-byte size. The vector length 0xff 0x01 is 127 + 128 = 255, and its
    // error is placed at 12, just behind those two bytes.
    const std::vector<std::pair<std::vector<std::uint8_t>, std::string>> cases = {
        {{}, "truncated component at offset 0: unexpected end of bytes"},
        {{0, 'a', 's', 'm', 0x0d, 0, 1}, "truncated component at offset 0: unexpected end of bytes"},
        {{'G', 'I', 'F', '8', '9', 'a', 0, 0}, "not a component at offset 0: missing the WebAssembly magic"},
        {{0, 'a', 's', 'm', 1, 0, 0, 0}, "not a component at offset 0: not the component encoding this host reads"},
        {{0, 'a', 's', 'm', 0x0e, 0, 1, 0}, "not a component at offset 0: not the component encoding this host reads"},
        {{0, 'a', 's', 'm', 0x0d, 0, 1, 0}, "ok"},
        {{0, 'a', 's', 'm', 0x0d, 0, 1, 0, 13, 0}, "malformed component at offset 10: unknown section id 13"},
        {{0, 'a', 's', 'm', 0x0d, 0, 1, 0, 7, 5, 1}, "truncated component at offset 10: section 7 exceeds the bytes"},
        // A type section whose one type uses an index that nothing defines.
        {{0, 'a', 's', 'm', 0x0d, 0, 1, 0, 7, 3, 1, 0x70, 5}, "type index 5 out of bounds (0 defined)"},
        // A vector length that cannot fit in what follows.
        {{0, 'a', 's', 'm', 0x0d, 0, 1, 0, 7, 2, 0xff, 0x01},
         "truncated component at offset 12: vector of 255 entries exceeds its bytes"},
        // An async function type: valid, but not run here.
        {{0, 'a', 's', 'm', 0x0d, 0, 1, 0, 7, 4, 1, 0x43, 0, 0},
         "unsupported component feature at offset 12: async functions and resources"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(outcome(bytes), text);
}

// A component that lifts the core function "f" of an empty module with `func_type`
// and no options, then exports it under each of `exports`.
std::vector<std::uint8_t> lifting_component(std::vector<std::uint8_t> func_type, std::vector<std::string> exports)
{
    // The core module is nothing but its header and exports no "f". The "run" case still gives
    // "ok", so neither decoding nor elaborating looks for the aliased name in the module.
    std::vector<std::uint8_t> out = {0, 'a', 's', 'm', 0x0d, 0, 1, 0,
                                     1, 8, 0, 'a', 's', 'm', 1, 0, 0, 0,  // core module
                                     2, 4, 1, 0, 0, 0,                    // its instance
                                     6, 7, 1, 0, 0, 1, 0, 1, 'f'};         // alias core func "f"
    out.push_back(7);
    // The section holds a count byte and the type. Sizes here are written as one byte, which is
    // valid LEB128 only below 128, so type, names and export list must stay short.
    out.push_back(static_cast<std::uint8_t>(func_type.size() + 1));
    out.push_back(1);
    out.insert(out.end(), func_type.begin(), func_type.end());
    out.insert(out.end(), {8, 6, 1, 0, 0, 0, 0, 0});  // canon lift core func 0, type 0
    // Starts with the number of exports. The section's size depends on the names, so the contents
    // are collected here before the section is appended.
    std::vector<std::uint8_t> section = {static_cast<std::uint8_t>(exports.size())};
    for (const std::string& name : exports) {
        section.insert(section.end(), {0, static_cast<std::uint8_t>(name.size())});
        section.insert(section.end(), name.begin(), name.end());
        section.insert(section.end(), {1, 0, 0});  // func 0, no ascribed type
    }
    out.insert(out.end(), {11, static_cast<std::uint8_t>(section.size())});
    out.insert(out.end(), section.begin(), section.end());
    return out;
}

TEST(ComponentDecoder, AComponentThatReachesItselfThroughAnOuterAliasIsRefused)
{
    // Seen from the inner component, component 0 of the enclosing one is the inner component
    // itself. It exports that alias, so resolving the export leads back to the start without end,
    // and only a bound on depth stops it.
    const std::vector<std::uint8_t> inner = {0, 'a', 's', 'm', 0x0d, 0, 1, 0,
                                             6, 5, 1, 0x04, 0x02, 1, 0,           // alias outer 1 component 0
                                             11, 7, 1, 0, 1, 'c', 0x04, 0, 0};    // export it as "c"
    std::vector<std::uint8_t> outer = {0, 'a', 's', 'm', 0x0d, 0, 1, 0, 4, static_cast<std::uint8_t>(inner.size())};
    outer.insert(outer.end(), inner.begin(), inner.end());
    outer.insert(outer.end(), {11, 7, 1, 0, 1, 'c', 0x04, 0, 0});
    EXPECT_EQ(outcome(outer), "component too complex: instantiations nest too deeply");
}

TEST(ComponentDecoder, ChecksTheCanonicalOptionsAndTheNamesOfExports)
{
    // The bytes are a function type, a parameter count, the parameters and the result. Here there
    // are no parameters and no result. The next one takes a parameter "s" of type string (0x73).
    const std::vector<std::uint8_t> no_values = {0x40, 0, 1, 0};
    const std::vector<std::uint8_t> takes_string = {0x40, 1, 1, 's', 0x73, 1, 0};
    EXPECT_EQ(outcome(lifting_component(no_values, {"run"})), "ok");
    EXPECT_EQ(outcome(lifting_component(no_values, {"run", "run"})), "export name `run` given twice");
    // A string is passed as a pointer and a length, which mean nothing without a memory. The lift
    // names no options, so it is refused, while the function without values needs none.
    EXPECT_EQ(outcome(lifting_component(takes_string, {"run"})), "canonical option `memory` is required");
}

TEST(ComponentDecoder, TruncationsAtSixteenOffsetsAreRefusedAsTruncatedNeverACrash)
{
    const auto bytes = test::plugin_fixture("source");
    for (std::size_t i = 1; i <= 16; ++i) {
        // Dividing by 17 spreads the 16 cuts evenly and keeps the last one short of the full size.
        const std::size_t length = bytes.size() * i / 17;
        auto decoded = decode_component(std::span(bytes).first(length));
        if (decoded) {
            // A cut that falls between two sections leaves a shorter valid component,
            // which lacks what the later sections defined.
            auto shape = elaborate(*decoded);
            EXPECT_TRUE(!shape || shape->exports.empty()) << length;
            continue;
        }
        EXPECT_EQ(decoded.error().kind, DecodeError::Kind::Truncated) << length << ": " << decoded.error().text();
        // The reported position must lie within the bytes that were given.
        EXPECT_LE(decoded.error().offset, length);
    }
}

TEST(ComponentDecoder, ACoreModuleIsRefusedByItsHeader)
{
    auto decoded = decode_component(test::plugin_fixture("core_module"));
    ASSERT_FALSE(decoded);
    // The magic is right here. The version field is what tells a core module from a component.
    EXPECT_EQ(decoded.error().kind, DecodeError::Kind::BadHeader);
}

TEST(ComponentDecoder, ResourcesKeepTheirIdentityAcrossTheInterfacesThatShareThem)
{
    // The C library's plug-in reaches its standard output through wasi:cli/stdout,
    // whose stream is the resource that wasi:io/streams defines.
    auto decoded = decode_component(test::plugin_fixture("source_wasi"));
    ASSERT_TRUE(decoded);
    auto shape = elaborate(*decoded);
    ASSERT_TRUE(shape) << shape.error().text;
    auto imported = [&](std::string_view name) -> const InstanceType& {
        for (const NamedItem& i : shape->imports) {
            if (i.name == name)
                return *i.item.instance;
        }
        ADD_FAILURE() << name;
        // Static, so that the returned reference stays valid after the lambda ends. The failure is
        // already recorded, and the caller can go on with an empty instance.
        static const InstanceType none;
        return none;
    };
    const Item* stream = imported("wasi:io/streams@0.2.12").find("output-stream");
    const Item* get_stdout = imported("wasi:cli/stdout@0.2.12").find("get-stdout");
    ASSERT_TRUE(stream && get_stdout);
    ASSERT_EQ(stream->type.kind, DefinedType::Kind::Resource);
    ASSERT_EQ(get_stdout->func->result->kind, TypeKind::Own);
    // The stdout interface must return the very resource that the streams interface exports. Two
    // separate copies would make a handle from one unusable with the other.
    EXPECT_EQ(get_stdout->func->result->resource, stream->type.resource);
    const Item* input = imported("wasi:io/streams@0.2.12").find("input-stream");
    ASSERT_TRUE(input);
    // Rules out that the match above holds only because all resources compare equal.
    EXPECT_NE(input->type.resource, stream->type.resource);
}

TEST(ComponentDecoder, FlippedBytesGiveAnErrorOrAComponentNeverACrash)
{
    const auto bytes = test::plugin_fixture("source");
    int refused = 0;
    // Every seventh byte is altered in turn to keep the run short: its lowest bit, its highest
    // bit, then all its bits. Each attempt starts from a fresh copy, so a single byte differs.
    for (std::size_t at = 0; at < bytes.size(); at += 7) {
        for (std::uint8_t mask : {0x01, 0x80, 0xff}) {
            auto copy = bytes;
            copy[at] ^= mask;
            // The comparison adds 1 for a refusal. The main check is that each call returns at
            // all.
            refused += outcome(copy) != "ok";
        }
    }
    // Flips inside the core modules' code and data are the engine's to find.
    EXPECT_GT(refused, 0);
}

TEST(ComponentDecoder, NestingBeyondTheBoundIsRefused)
{
    // Components nested one inside the next, deeper than the decoder follows.
    std::vector<std::uint8_t> bytes = {0, 'a', 's', 'm', 0x0d, 0, 1, 0};
    // Each round wraps the bytes so far as the only section of a new component, so the nesting
    // grows from the inside out. Two more rounds than kMaxNesting lead past the bound.
    for (unsigned i = 0; i < kMaxNesting + 2; ++i) {
        std::vector<std::uint8_t> outer = {0, 'a', 's', 'm', 0x0d, 0, 1, 0, 4};
        std::size_t n = bytes.size();
        // Writes the size as LEB128, seven bits at a time, with the top bit set while more follow:
        // 200 becomes 0xc8 0x01. One byte would not do, since the contents grow with every round.
        do {
            std::uint8_t b = n & 0x7f;
            n >>= 7;
            outer.push_back(n ? (b | 0x80) : b);
        } while (n);
        outer.insert(outer.end(), bytes.begin(), bytes.end());
        bytes = std::move(outer);
    }
    EXPECT_NE(outcome(bytes).find("components nest too deeply"), std::string::npos);
}

}  // namespace
}  // namespace larkspin::wasm::component
