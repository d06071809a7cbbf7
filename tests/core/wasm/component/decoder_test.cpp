#include "core/wasm/component/decoder.hpp"

#include <gtest/gtest.h>

#include "core/wasm/component/elaborate.hpp"
#include "fixture_bytes.hpp"

namespace larkspin::wasm::component {
namespace {

TEST(ComponentDecoder, DecodesTheSourceFixtureWithItsNestedComponentAndCoreModules)
{
    const auto bytes = test::plugin_fixture("source");
    ASSERT_FALSE(bytes.empty());
    auto decoded = decode_component(bytes);
    ASSERT_TRUE(decoded) << decoded.error().text();
    int modules = 0, nested = 0;
    for (const Definition& d : decoded->definitions) {
        if (const auto* m = std::get_if<CoreModuleRange>(&d.value)) {
            ++modules;
            ASSERT_LE(m->offset + m->size, bytes.size());
            EXPECT_EQ(bytes[m->offset + 1], 'a');
        }
        nested += std::holds_alternative<std::shared_ptr<const Component>>(d.value);
    }
    EXPECT_EQ(modules, 3);
    EXPECT_EQ(nested, 1);
    auto shape = elaborate(*decoded);
    ASSERT_TRUE(shape) << shape.error().text;
    ASSERT_EQ(shape->imports.size(), 1u);
    EXPECT_EQ(shape->imports[0].name, "larkspin:host/log@1.0.0");
    ASSERT_EQ(shape->exports.size(), 1u);
    EXPECT_EQ(shape->exports[0].name, "larkspin:source/provider@1.0.0");
    const auto& inst = *shape->exports[0].item.instance;
    const Item* resolve = inst.find("resolve");
    ASSERT_NE(resolve, nullptr);
    EXPECT_EQ(func_type_text(*resolve->func),
              "func(query: string) -> result<list<record { id: string, title: string, artist: string, album: "
              "option<string>, duration-ms: u32, artwork-url: option<string>, icy-url: option<string> }>, string>");
}

}  // namespace
}  // namespace larkspin::wasm::component
