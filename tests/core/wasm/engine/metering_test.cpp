/*
 * Checks the rewriting of module binaries for metering and the fuel accounting that rests on it.
 * Some tests call instrument_module directly and inspect the bytes, the import count and the
 * memory text it returns; the others run modules through an engine and compare the fuel left in
 * the store before and after a call. Malformed input must come back as an error text.
 */
#include "core/wasm/engine/metering.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/wasm/engine/engine.hpp"
#include "core/wasm/engine/wasm_fixtures.hpp"
#include "support/wasm_sum_loop.hpp"

namespace larkspin::wasm {
namespace {

// A plain search of the raw bytes without parsing sections, so the text may match anywhere in the
// module.
bool contains(const std::vector<std::uint8_t>& bytes, std::string_view text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// Fuel that sum_to(n) uses, in a store of its own.
std::uint64_t fuel_for_sum(const Engine& engine, const Module& module, std::int32_t n) {
    Store store(engine);
    const InstanceHandle instance = *store.instantiate(module, {});
    // Read after the instantiation, so that only the call itself is measured.
    const std::uint64_t before = store.fuel_left();
    auto sum = store.call(*store.export_of(instance, "sum_to"), {Value{n}});
    EXPECT_TRUE(sum);
    return before - store.fuel_left();
}

TEST(WasmMetering, FuelGrowsByTheSameAmountPerIterationAcrossSlices) {
    RuntimeLimits limits;
    limits.fuel = 10'000'000;
    const Engine engine(limits, {});
    auto module = engine.load_module(fixtures::binary(test::kSumLoopModule));
    ASSERT_TRUE(module) << module.error().message;
    // Fuel is a fixed cost per call plus a cost per iteration. Subtracting two runs removes the
    // fixed part, so both differences are the price of 1,000 iterations.
    const std::uint64_t f1 = fuel_for_sum(engine, *module, 1000);
    const std::uint64_t f2 = fuel_for_sum(engine, *module, 2000);
    const std::uint64_t f3 = fuel_for_sum(engine, *module, 3000);
    // Each iteration is charged its instructions at the loop header; the counter is
    // refilled many times over these runs, and no refill may lose or invent fuel.
    EXPECT_EQ(f2 - f1, f3 - f2);
    // A range instead of an exact price: 1,000 iterations may cost from 10,000 to just under
    // 21,000, which leaves room for small changes in what is charged.
    EXPECT_GE((f2 - f1) / 1000, 10u);
    EXPECT_LE((f2 - f1) / 1000, 20u);
}

TEST(WasmMetering, BudgetSmallerThanOneIterationStillEndsTheCall) {
    // From no fuel at all to a little.
    for (std::uint64_t fuel : {0u, 1u, 30u}) {
        RuntimeLimits limits;
        limits.fuel = fuel;
        const Engine engine(limits, {});
        auto module = engine.load_module(fixtures::binary(fixtures::kHostile));
        ASSERT_TRUE(module);
        Store store(engine);
        // Instantiating this module must work even with a budget of 0; only the call runs out.
        const InstanceHandle instance = *store.instantiate(*module, {});
        auto spun = store.call(*store.export_of(instance, "spin"), {});
        ASSERT_FALSE(spun) << fuel;
        EXPECT_EQ(spun.error().message, "all fuel consumed");
        // The counter is unsigned, so charging more than is left must stop at 0 and not wrap to a
        // huge budget.
        EXPECT_EQ(store.fuel_left(), 0u);
    }
}

TEST(WasmMetering, ModulesWithoutTypeOrImportSectionsGainThem) {
    const Engine engine({}, {});
    for (std::string_view wat : {std::string_view("(module)"), std::string_view("(module (memory 1))"),
                                 fixtures::kSpinningStart, fixtures::kHugeMemory}) {
        const std::vector<std::uint8_t> bytes = fixtures::binary(wat);
        auto metered = instrument_module(bytes.data(), bytes.size(), 1024);
        ASSERT_TRUE(metered) << wat << ": " << metered.error();
        // Counts the imports the module had itself, not those added for metering, so it stays 0
        // although the output now has an import section.
        EXPECT_EQ(metered->own_imports, 0u);
        EXPECT_TRUE(contains(metered->bytes, kMeteringModule));
        // The output must itself be a well-formed module that loads again. For kHugeMemory either
        // outcome is accepted.
        EXPECT_TRUE(engine.load_module(metered->bytes.data(), metered->bytes.size()).has_value() ||
                    wat == fixtures::kHugeMemory)
            << wat;
    }
}

TEST(WasmMetering, MemoryCapAndOversizedInitialMemory) {
    const std::vector<std::uint8_t> worker = fixtures::binary(fixtures::kWorker);
    auto metered = instrument_module(worker.data(), worker.size(), 1024);
    ASSERT_TRUE(metered);
    // The four imports of the worker, again without the added ones.
    EXPECT_EQ(metered->own_imports, 4u);
    EXPECT_TRUE(metered->memory_over_limit.empty());

    const std::vector<std::uint8_t> huge = fixtures::binary(fixtures::kHugeMemory);
    // Too large a memory is not an error of the rewriting: the call succeeds and reports the
    // excess in a text of its own. The same 1,040 pages pass without a text under a limit of
    // 2,048.
    auto over = instrument_module(huge.data(), huge.size(), 1024);
    ASSERT_TRUE(over);
    EXPECT_EQ(over->memory_over_limit, "memory minimum size of 1040 pages exceeds the limit of 1024 pages");
    auto under = instrument_module(huge.data(), huge.size(), 2048);
    ASSERT_TRUE(under);
    EXPECT_TRUE(under->memory_over_limit.empty());
}

TEST(WasmMetering, DebugNamesAreDroppedAndOtherCustomSectionsKept) {
    std::vector<std::uint8_t> bytes = fixtures::binary(test::kSumLoopModule);
    for (std::string_view name : {std::string_view("name"), std::string_view("producers")}) {
        bytes.push_back(0);  // custom section
        // The section size covers one length byte, the name and three bytes of content: 8 for
        // "name" and 13 for "producers". Sizes below 128 fit in a single byte of the
        // variable-length encoding.
        bytes.push_back(static_cast<std::uint8_t>(name.size() + 4));
        bytes.push_back(static_cast<std::uint8_t>(name.size()));
        bytes.insert(bytes.end(), name.begin(), name.end());
        bytes.insert(bytes.end(), {0x01, 0x02, 0x03});
    }
    auto metered = instrument_module(bytes.data(), bytes.size(), 1024);
    ASSERT_TRUE(metered);
    EXPECT_TRUE(contains(metered->bytes, "producers"));
    // The length byte in front makes this match the section's name field, not the same letters
    // elsewhere.
    EXPECT_FALSE(contains(metered->bytes, std::string_view("\x04name", 5)));
}

TEST(WasmMetering, MalformedBinariesAreRefusedWithAText) {
    const std::vector<std::uint8_t> header = {0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00};
    // Puts section bytes behind a valid header, so each case gets past the header check and fails
    // at its own fault.
    auto with = [&](std::vector<std::uint8_t> tail) {
        std::vector<std::uint8_t> out = header;
        out.insert(out.end(), tail.begin(), tail.end());
        return out;
    };
    // After the header come a section number, a size and the content. The type section of size 5
    // has one byte left, and the memory section holds one memory of minimum 1, then a spare byte.
    // The long run of 0xFF goes on past the five bytes a 32-bit integer may take. The last case
    // has a body with no locals and then the opcode 0xFE.
    const struct {
        std::vector<std::uint8_t> bytes;
        std::string error;
    } cases[] = {
        {{0x00, 0x61, 0x73}, "not a core WebAssembly module"},
        {with({0x0E, 0x00}), "unknown section 14"},
        {with({0x01, 0x05, 0x00}), "unexpected end of bytes"},
        {with({0x05, 0x04, 0x01, 0x00, 0x01, 0x00}), "section 5 has trailing bytes"},
        {with({0x01, 0x01, 0x00, 0x01, 0x01, 0x00}), "duplicate type section"},
        {with({0x01, 0x06, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}), "integer too large"},
        {with({0x03, 0x02, 0x01, 0x00, 0x0A, 0x05, 0x01, 0x03, 0x00, 0xFE, 0x0B}), "unsupported instruction 0xfe"},
    };
    for (const auto& c : cases) {
        auto metered = instrument_module(c.bytes.data(), c.bytes.size(), 1024);
        ASSERT_FALSE(metered) << c.error;
        EXPECT_EQ(metered.error(), c.error);
    }
}

}  // namespace
}  // namespace larkspin::wasm
