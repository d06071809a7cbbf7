/*
 * Checks how a component's imports are matched by name and version against what a host provides,
 * in three layers: comparing two versions, picking one provided name for a wanted one, and going
 * through the imports of a whole component. The last layer works on real fixtures, which shape_of
 * decodes and elaborates but does not instantiate, so the host is just a list of names with no
 * linker behind it.
 */
#include "core/wasm/component/import_names.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "core/wasm/component/decoder.hpp"
#include "core/wasm/component/elaborate.hpp"
#include "fixture_bytes.hpp"

namespace larkspin::wasm::component {
namespace {

TEST(ImportNames, VersionsAreCompatibleWhenTheyAgreeUpToTheFirstNonZeroPart)
{
    struct Case {
        const char* wanted;
        const char* provided;
        bool compatible;
    };
    // The part that must agree ends at the first non-zero number: 0.2 for 0.2.12, 1 for 1.4.2, and
    // all of 0.0.1. Which side is newer does not matter, so 0.2.12 is served by 0.2.0. The release
    // candidates match only their own exact text, and malformed versions such as 0.2 or 0.02.0
    // match nothing.
    const Case cases[] = {
        {"0.2.0", "0.2.12", true},   {"0.2.12", "0.2.0", true},   {"0.2.3", "0.3.0", false},
        {"1.0.0", "1.4.2", true},    {"1.0.0", "2.0.0", false},   {"0.0.1", "0.0.1", true},
        {"0.0.1", "0.0.2", false},   {"0.2.0-rc-2023-11-10", "0.2.12", false},
        {"0.2.0-rc1", "0.2.0-rc1", true}, {"0.2", "0.2.12", false}, {"0.02.0", "0.2.0", false},
        {"x.y.z", "0.2.0", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(versions_compatible(c.wanted, c.provided), c.compatible) << c.wanted << " vs " << c.provided;
}

TEST(ImportNames, AnImportFindsTheExactNameOrTheHighestCompatibleVersion)
{
    // The parts compare as numbers: 12 beats 9, although as text 0.2.9 sorts after 0.2.12.
    const std::vector<std::string> provided = {"wasi:io/streams@0.2.12", "wasi:io/streams@0.2.9",
                                               "larkspin:host/log@1.0.0", "wasi:cli/stdout@0.2.12"};
    EXPECT_EQ(match_import("wasi:io/streams@0.2.0", provided), "wasi:io/streams@0.2.12");
    // An exact name wins over a higher compatible version.
    EXPECT_EQ(match_import("wasi:io/streams@0.2.9", provided), "wasi:io/streams@0.2.9");
    EXPECT_EQ(match_import("larkspin:host/log@1.2.0", provided), "larkspin:host/log@1.0.0");
    EXPECT_EQ(match_import("wasi:io/streams@0.3.0", provided), std::nullopt);
    EXPECT_EQ(match_import("wasi:io/poll@0.2.12", provided), std::nullopt);
    // A name without a version does not fall back to a versioned one.
    EXPECT_EQ(match_import("wasi:io/streams", provided), std::nullopt);
}

ComponentShape shape_of(const std::string& fixture)
{
    auto decoded = decode_component(test::plugin_fixture(fixture));
    EXPECT_TRUE(decoded);
    auto shape = elaborate(*decoded);
    EXPECT_TRUE(shape);
    return *shape;
}

TEST(ImportNames, AnImportThatTheHostDoesNotProvideIsNamed)
{
    const std::vector<std::string> host = {"larkspin:host/log@1.0.0", "wasi:io/streams@0.2.12"};
    EXPECT_TRUE(check_imports_provided(shape_of("source"), host));
    // An empty host list is enough for a component that needs nothing from the host.
    EXPECT_TRUE(check_imports_provided(shape_of("canvas"), {}));
    EXPECT_EQ(check_imports_provided(shape_of("source"), {}).error(),
              "component imports instance `larkspin:host/log@1.0.0`, but a matching implementation was not found "
              "in the linker");
    std::vector<std::string> wasi = host;
    for (const char* name : {"wasi:cli/exit", "wasi:io/error", "wasi:cli/stdin", "wasi:cli/stdout", "wasi:cli/stderr",
                             "wasi:cli/terminal-input", "wasi:cli/terminal-output", "wasi:cli/terminal-stdin",
                             "wasi:cli/terminal-stdout", "wasi:cli/terminal-stderr", "wasi:clocks/monotonic-clock",
                             "wasi:clocks/wall-clock", "wasi:filesystem/types", "wasi:filesystem/preopens"})
        wasi.push_back(std::string(name) + "@0.2.12");
    EXPECT_TRUE(check_imports_provided(shape_of("source_wasi"), wasi));
    // The loop above added this name, so find cannot return end(), which erase must not be given.
    wasi.erase(std::find(wasi.begin(), wasi.end(), "wasi:cli/stdin@0.2.12"));
    EXPECT_EQ(check_imports_provided(shape_of("source_wasi"), wasi).error(),
              "component imports instance `wasi:cli/stdin@0.2.12`, but a matching implementation was not found in "
              "the linker");
    EXPECT_EQ(check_imports_provided(shape_of("source_http"), host).error(),
              "component imports instance `wasi:http/outgoing-handler@0.2.10`, but a matching implementation was "
              "not found in the linker");
}

}  // namespace
}  // namespace larkspin::wasm::component
