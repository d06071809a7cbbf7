/*
 * Drives the engine end to end: a text module is turned into bytes and loaded, a store
 * instantiates it with imports in positional order, exports are looked up by name and called, and
 * the answers or failure texts are compared. WorkerRig joins the provider, the worker and two host
 * functions in one store for tests that need guest, host and nested calls. Handles belong to the
 * store that gave them out, so several tests check what a store can still do after a failure and
 * what it refuses from another store.
 */
#include "core/wasm/engine/engine.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/wasm/engine/wasm_fixtures.hpp"
#include "support/wasm_sum_loop.hpp"

namespace larkspin::wasm {
namespace {

// Returns a value, so the ASSERT macros, which return void, cannot be used here. The failure is
// recorded first so that its text is printed, then the process ends, since no caller can go on
// without a module.
Module load(const Engine& engine, std::string_view wat) {
    auto module = engine.load_module(fixtures::binary(wat));
    if (!module) {
        ADD_FAILURE() << module.error().message;
        std::abort();
    }
    return *module;
}

// Ends the process on an unknown name, like load, so callers can use the handle without a check.
Extern export_named(const Store& store, InstanceHandle instance, const std::string& name) {
    auto found = store.export_of(instance, name);
    if (!found) {
        ADD_FAILURE() << "no export " << name;
        std::abort();
    }
    return *found;
}

// The worker module instantiated beside its provider, with host functions that
// record what they saw.
struct WorkerRig {
    // The order matters: the provider is instantiated first because its global and memory are
    // imports of the worker. Both host functions capture this, so a rig must stay at its address
    // for as long as its store can call them.
    explicit WorkerRig(const Engine& engine) : store(engine) {
        const Module provider_module = load(engine, fixtures::kProvider);
        const Module worker_module = load(engine, fixtures::kWorker);
        provider = *store.instantiate(provider_module, {});
        const Extern mix = store.host_function(
            {{ValueType::I32, ValueType::I64, ValueType::F32, ValueType::F64}, {ValueType::F64}},
            [this](HostCall&, const std::vector<Value>& args, std::vector<Value>& results)
                -> tl::expected<void, std::string> {
                // Keeps all four arguments for the test to inspect, then answers with the last one
                // doubled: 1.25 gives 2.5.
                seen = args;
                results[0] = std::get<double>(args[3]) * 2;
                return {};
            });
        // The callback reads worker when it is called, not when it is made, so it can be created
        // before the worker exists. Guest start code must not reach it, because worker is still
        // empty at that point.
        const Extern reenter = store.host_function(
            {{ValueType::I32}, {ValueType::I32}},
            [this](HostCall& call, const std::vector<Value>& args, std::vector<Value>& results)
                -> tl::expected<void, std::string> {
                // A negative argument is the switch for a host failure. The error text ends the
                // guest call as a trap, and the nested call below is not made.
                if (std::get<std::int32_t>(args[0]) < 0) return tl::unexpected(std::string("refused by the host"));
                // Back into the guest while its call is still running, as a lowered
                // call does with the guest's allocator.
                auto sum = call.store().call(export_named(call.store(), *worker, "add"), {args[0], Value{1}});
                // A trap in the nested call is passed on as this host function's own failure, so
                // the outer guest call ends too.
                if (!sum) return tl::unexpected(sum.error().message);
                results[0] = (*sum)[0];
                return {};
            });
        // Imports are matched by position, not by name: mix, base, memory, reenter, the order in
        // which the worker module lists them. Swapping two of them makes the instantiation fail or
        // binds the wrong function.
        auto made = store.instantiate(worker_module, {mix, export_named(store, provider, "base"),
                                                      export_named(store, provider, "memory"), reenter});
        if (!made) {
            ADD_FAILURE() << made.error().message;
            std::abort();
        }
        worker = *made;
    }

    // Looks the export up afresh on every call; an unknown name ends the process, while a trap
    // comes back as the error value.
    tl::expected<std::vector<Value>, EngineError> call(const std::string& name, std::vector<Value> args) {
        return store.call(export_named(store, *worker, name), args);
    }

    Store store;
    InstanceHandle provider;
    // Set as the last step of the constructor. Both call and the reenter callback dereference it,
    // so neither may run earlier.
    std::optional<InstanceHandle> worker;
    // The arguments of the latest mix call; each call replaces them rather than adding to them.
    std::vector<Value> seen;
};

TEST(WasmEngine, ModuleListsItsOwnImportsAndExports) {
    const Engine engine({}, {});
    const Module module = load(engine, fixtures::kWorker);
    ASSERT_EQ(module.imports().size(), 4u);
    EXPECT_EQ(module.imports()[0].module, "host");
    EXPECT_EQ(module.imports()[0].name, "mix");
    // Comparing the whole type checks the order of the parameters too, with one of each number
    // type.
    EXPECT_EQ(module.imports()[0].func,
              (FuncType{{ValueType::I32, ValueType::I64, ValueType::F32, ValueType::F64}, {ValueType::F64}}));
    EXPECT_EQ(module.imports()[1].kind, ExternKind::Global);
    EXPECT_EQ(module.imports()[2].kind, ExternKind::Memory);
    EXPECT_EQ(module.imports()[3].name, "reenter");
    std::vector<std::string> names;
    // The order of the exports is checked as well as their names. The names mix and reenter occur
    // both as imports and as exports: the exported mix takes one f64, and the guest supplies the
    // other three arguments of the host function itself.
    for (const ExportInfo& e : module.exports()) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"add", "indirect", "count_down", "fac", "counter", "mix", "reenter",
                                               "byte"}));
}

TEST(WasmEngine, CallsRunWithImportsTablesGlobalsAndStart) {
    const Engine engine({}, {});
    WorkerRig rig(engine);
    struct Case {
        std::string name;
        std::vector<Value> args;
        Value expected;
    };
    // The first argument of indirect selects the table slot: slot 0 adds 3 and 4, slot 1 doubles
    // the 3 and ignores the 4. The answer of fac(20) is the largest factorial that a signed 64-bit
    // integer holds, so a result cut to 32 bits could not pass.
    const std::vector<Case> cases = {
        {"add", {Value{2}, Value{40}}, Value{42}},
        {"indirect", {Value{0}, Value{3}, Value{4}}, Value{7}},   // table slot 0: add
        {"indirect", {Value{1}, Value{3}, Value{4}}, Value{6}},   // table slot 1: twice
        {"count_down", {Value{1000}}, Value{0}},
        {"fac", {Value{std::int64_t{20}}}, Value{std::int64_t{2432902008176640000}}},
        {"counter", {}, Value{112}},  // 7, plus 100 from the start function, plus the imported 5
        {"byte", {Value{16}}, Value{'h'}},  // the provider's data, through the imported memory
        {"reenter", {Value{9}}, Value{10}},
        {"mix", {Value{1.25}}, Value{2.5}},
    };
    // The cases share one rig, so each also runs after the calls before it in the same store.
    for (const Case& c : cases) {
        auto result = rig.call(c.name, c.args);
        ASSERT_TRUE(result) << c.name << ": " << result.error().message;
        ASSERT_EQ(result->size(), 1u) << c.name;
        EXPECT_EQ((*result)[0], c.expected) << c.name;
    }
    // The values were chosen to show a wrong conversion: -1 shows a lost sign, 8589934592 is 2 to
    // the power 33 and would become 0 if cut to 32 bits, and 3.5 is exact as a 32-bit float.
    ASSERT_EQ(rig.seen.size(), 4u);
    EXPECT_EQ(rig.seen[0], Value{-1});
    EXPECT_EQ(rig.seen[1], Value{std::int64_t{8589934592}});
    EXPECT_EQ(rig.seen[2], Value{3.5f});
}

// The compiled C functions, natively, as the oracle.
std::uint32_t native_checksum(std::uint32_t rounds) {
    // The hash carries over from round to round. Unsigned 32-bit multiplication wraps modulo 2 to
    // the power 32, just as the i32 multiplication of WebAssembly does, so both sides overflow
    // alike.
    std::uint32_t h = 2166136261u;
    for (std::uint32_t r = 0; r < rounds; r++)
        for (const char* p = "The quick brown fox"; *p; p++) {
            // The cast keeps the byte in 0 to 255 whether or not plain char is signed on the host.
            h ^= static_cast<unsigned char>(*p);
            h *= 16777619u;
        }
    return h;
}

std::uint32_t native_fill(std::uint32_t n) {
    std::uint32_t s = 0;
    // Each product is cut to one byte before it is added. With n = 3 the largest is 63 * 3 = 189,
    // so nothing is cut and the sum is 6048; with n = 200, i = 2 already gives 400, which counts
    // as 144.
    for (std::uint32_t i = 0; i < 64; i++) s += static_cast<unsigned char>(i * n);
    return s + static_cast<unsigned char>(n);
}

TEST(WasmEngine, CompiledCGivesTheAnswersOfNativeCode) {
    const Engine engine({}, {});
    auto loaded = engine.load_module(fixtures::compiled(fixtures::kCompiledC));
    ASSERT_TRUE(loaded) << loaded.error().message;
    const Module& module = *loaded;
    Store store(engine);
    // Here imports are found by module and name in the table, so unlike a plain instantiate the
    // order of the entries does not have to follow the module.
    const HostTable host = {{"host", "twice", {{ValueType::I32}, {ValueType::I32}},
                             [](HostCall&, const std::vector<Value>& args,
                                std::vector<Value>& results) -> tl::expected<void, std::string> {
                                 results[0] = std::get<std::int32_t>(args[0]) * 2;
                                 return {};
                             }}};
    auto instance = instantiate_with_host(store, module, host);
    ASSERT_TRUE(instance) << instance.error().message;
    // The i32 answer is read as unsigned before it is widened, so a checksum above 2147483647
    // compares equal to the native one. This also keeps -1 free as the mark of a failed call,
    // since an i32 of -1 would come out as 4294967295.
    auto call = [&](const std::string& name, std::vector<Value> args) -> std::int64_t {
        auto r = store.call(export_named(store, *instance, name), args);
        EXPECT_TRUE(r) << name << ": " << (r ? "" : r.error().message);
        return r ? static_cast<std::uint32_t>(std::get<std::int32_t>((*r)[0])) : -1;
    };
    // The first argument chooses the operation on 7 and 5: 0 gives the sum 12, 1 the difference 2,
    // and 5 the product 35.
    EXPECT_EQ(call("apply", {Value{0}, Value{7}, Value{5}}), 12);
    EXPECT_EQ(call("apply", {Value{1}, Value{7}, Value{5}}), 2);
    EXPECT_EQ(call("apply", {Value{5}, Value{7}, Value{5}}), 35);
    EXPECT_EQ(call("checksum", {Value{1000}}), native_checksum(1000));
    EXPECT_EQ(call("fib", {Value{20}}), 6765);
    // One multiplier whose products fit in a byte and one whose products do not, so the narrowing
    // of stored values is covered both ways.
    EXPECT_EQ(call("fill", {Value{3}}), native_fill(3));
    EXPECT_EQ(call("fill", {Value{200}}), native_fill(200));
    // The host doubles its argument, so 41 is one more than its answer for 20.
    EXPECT_EQ(call("use_host", {Value{20}}), 41);
}

TEST(WasmEngine, ImportsMissingFromTheHostTableOrOfAnotherTypeFailInstantiation) {
    const Engine engine({}, {});
    auto module = engine.load_module(fixtures::compiled(fixtures::kCompiledC));
    ASSERT_TRUE(module);
    // Its body is not reached in these cases, because every instantiation fails while the imports
    // are being matched.
    const auto nothing = [](HostCall&, const std::vector<Value>&, std::vector<Value>&)
        -> tl::expected<void, std::string> { return {}; };
    // An empty table, an entry under another name, and an entry with the right name but an i64
    // parameter where the module declares i32. The first two must give the same text; only the
    // third may speak of the type.
    const struct {
        HostTable table;
        std::string expected;
    } cases[] = {
        {{}, "instantiate: unknown import `host`.`twice`"},
        {{{"host", "thrice", {{ValueType::I32}, {ValueType::I32}}, nothing}},
         "instantiate: unknown import `host`.`twice`"},
        {{{"host", "twice", {{ValueType::I64}, {ValueType::I32}}, nothing}},
         "instantiate: import `host`.`twice` has the wrong type"},
    };
    for (const auto& c : cases) {
        // A fresh store for each case, so that nothing from one failed instantiation can affect
        // the next.
        Store store(engine);
        auto made = instantiate_with_host(store, *module, c.table);
        ASSERT_FALSE(made) << c.expected;
        EXPECT_EQ(call_failure_text(made.error()), c.expected);
    }
}

TEST(WasmEngine, HostRefusalTrapsOnlyThatCallAndTheStoreGoesOn) {
    const Engine engine({}, {});
    WorkerRig rig(engine);
    auto refused = rig.call("reenter", {Value{-1}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, EngineError::Kind::Trap);
    // The text of the host function arrives unchanged; the words before it come from the kind of
    // the error.
    EXPECT_EQ(call_failure_text(refused.error()), "trap: refused by the host");
    // A plain call in the same store, to show that the trap ended one call and not the instance.
    auto after = rig.call("add", {Value{1}, Value{1}});
    ASSERT_TRUE(after);
    EXPECT_EQ((*after)[0], Value{2});
}

// Calls on one store reuse its interpreter stacks, so a call that fails half way
// must leave nothing behind for the next one: recursion that exhausted the call
// stack, a fault, a host refusal, each followed by calls that must still answer.
TEST(WasmEngine, CallsAfterEveryKindOfTrapInOneStoreStillAnswer) {
    const Engine engine({}, {});
    WorkerRig rig(engine);
    const Module hostile = load(engine, fixtures::kHostile);
    // The hostile module is put in the rig's own store, not in a second one, so that its traps and
    // the worker's calls go through the same interpreter stacks.
    const InstanceHandle bad = *rig.store.instantiate(hostile, {});
    // Repeating the set puts each kind of trap after each of the others' leftovers and lets a
    // small loss per failure add up.
    for (int round = 0; round < 3; ++round) {
        for (const char* failing : {"deep", "oob", "reenter"}) {
            SCOPED_TRACE(std::string(failing) + " in round " + std::to_string(round));
            // Each failing export needs its own arguments: reenter is refused by the host for -1,
            // deep takes one i32, and oob takes none.
            auto failed = std::string(failing) == "reenter"
                              ? rig.call("reenter", {Value{-1}})
                              : rig.store.call(export_named(rig.store, bad, failing),
                                               std::string(failing) == "deep" ? std::vector<Value>{Value{0}}
                                                                              : std::vector<Value>{});
            ASSERT_FALSE(failed);
            EXPECT_EQ(failed.error().kind, EngineError::Kind::Trap);
            // Three different paths are tried after each trap: a plain call, a guest call nested
            // inside a host call, and 64-bit arithmetic. Calling value() on a failed result
            // throws, which fails the test as well.
            EXPECT_EQ(rig.call("add", {Value{2}, Value{3}}).value(), std::vector<Value>{Value{5}});
            EXPECT_EQ(rig.call("reenter", {Value{9}}).value(), std::vector<Value>{Value{10}});
            EXPECT_EQ(rig.call("fac", {Value{std::int64_t{10}}}).value(), std::vector<Value>{Value{std::int64_t{3628800}}});
        }
    }
}

// The raw form reads and writes every slot as the signature types it: bits in, bits
// out, through a guest function and the host function it calls.
TEST(WasmEngine, RawCallsCarryBitsTypedByTheSignature) {
    const Engine engine({}, {});
    WorkerRig rig(engine);
    // Copies the bytes of a value instead of converting it: assigning 1.25 to an integer slot
    // would store 1. Starting from zero leaves the unused bytes of a narrower value clear.
    auto bits_of = [](auto v) {
        RawValue out = 0;
        std::memcpy(&out, &v, sizeof v);
        return out;
    };
    const RawValue args[] = {bits_of(1.25)};
    RawValue result[1] = {};
    // The numbers after the arrays are the count of arguments passed and the room for results; the
    // answer is the count of results written.
    auto count = rig.store.call_raw(export_named(rig.store, *rig.worker, "mix"), args, 1, result, 1);
    ASSERT_TRUE(count) << count.error().message;
    EXPECT_EQ(*count, 1u);
    EXPECT_EQ(result[0], bits_of(2.5));
    // The host function still gets typed values, so raw slots and typed values must agree at the
    // boundary in the middle of the call.
    EXPECT_EQ(rig.seen, (std::vector<Value>{Value{-1}, Value{std::int64_t{8589934592}}, Value{3.5f}, Value{1.25}}));

    // As an i32 the first slot is -1: only its low 32 bits are set, and they are not sign-extended
    // to the full slot.
    const RawValue pair[] = {0xffffffffu, 2};
    ASSERT_TRUE(rig.store.call_raw(export_named(rig.store, *rig.worker, "add"), pair, 2, result, 1));
    EXPECT_EQ(result[0], 1u);  // -1 + 2, in the low 32 bits
    // An i64 uses the whole slot, so the full factorial of 20 must come back in one piece.
    const RawValue wide[] = {20};
    ASSERT_TRUE(rig.store.call_raw(export_named(rig.store, *rig.worker, "fac"), wide, 1, result, 1));
    EXPECT_EQ(result[0], 2432902008176640000u);

    // The function has one result and the caller gives room for none. The call must be refused
    // rather than write past the end of the array.
    auto no_room = rig.store.call_raw(export_named(rig.store, *rig.worker, "add"), pair, 2, result, 0);
    ASSERT_FALSE(no_room);
    EXPECT_EQ(call_failure_text(no_room.error()), "trap: no room for the results");
    // One argument for two parameters is refused too, although the array behind it holds a second
    // value.
    EXPECT_FALSE(rig.store.call_raw(export_named(rig.store, *rig.worker, "add"), pair, 1, result, 1));
}

TEST(WasmEngine, CallsWithWrongArgumentsAreRefused) {
    const Engine engine({}, {});
    WorkerRig rig(engine);
    // The count and the type of each argument are checked against the signature: first one
    // argument is too few, then the second one is an i64 where an i32 belongs. Neither is padded
    // or converted.
    EXPECT_FALSE(rig.call("add", {Value{1}}));
    EXPECT_FALSE(rig.call("add", {Value{1}, Value{std::int64_t{1}}}));
    // A handle written by hand, which the store did not give out.
    EXPECT_FALSE(rig.store.call(Extern{ExternKind::Func, 999999, 0}, {}));
}

TEST(WasmEngine, ForeignOrMismatchedHandlesAreRefused) {
    const Engine engine({}, {});
    WorkerRig first(engine);
    Store second(engine);
    // This handle is valid, but only in the first store; the rest of the test offers it where it
    // does not belong.
    const Extern add = export_named(first.store, *first.worker, "add");
    auto called = second.call(add, {Value{1}, Value{2}});
    ASSERT_FALSE(called);
    // For a memory of another store the view is null, not a pointer into either store's memory.
    EXPECT_EQ(second.memory_data(export_named(first.store, first.provider, "memory")), nullptr);
    const Module worker = load(engine, fixtures::kWorker);
    // Four handles are as many as the worker imports, so a check of the count alone would let them
    // through.
    auto made = second.instantiate(worker, {add, add, add, add});
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().kind, EngineError::Kind::Instantiate);
    // The right store, but a memory where a function belongs, and too few imports.
    const Extern memory = export_named(first.store, first.provider, "memory");
    const Extern base = export_named(first.store, first.provider, "base");
    for (const std::vector<Extern>& imports : {std::vector<Extern>{memory, base, memory, add},
                                               std::vector<Extern>{add, base, memory}}) {
        auto wrong = first.store.instantiate(worker, imports);
        ASSERT_FALSE(wrong);
        EXPECT_EQ(wrong.error().kind, EngineError::Kind::Instantiate);
    }
}

TEST(WasmEngine, MemoryViewAndGrowthFromTheHost) {
    const Engine engine({}, {});
    Store store(engine);
    const Module module = load(engine, fixtures::kProvider);
    const InstanceHandle instance = *store.instantiate(module, {});
    const Extern memory = export_named(store, instance, "memory");
    // One page of WebAssembly memory is 65,536 bytes.
    ASSERT_EQ(store.memory_size(memory), 65536u);
    EXPECT_EQ(std::memcmp(store.memory_data(memory) + 16, "hello", 5), 0);
    // Growing answers the old size in pages, so 1 here means success and leaves 3 pages.
    EXPECT_EQ(store.grow_memory(memory, 2), 1);
    EXPECT_EQ(store.memory_size(memory), 3u * 65536);
    // The pointer is fetched again because growth may move the memory; one taken earlier must not
    // be used after it.
    EXPECT_EQ(std::memcmp(store.memory_data(memory) + 16, "hello", 5), 0);
    // 3 + 1022 would be 1,025 pages. A refused growth answers -1 and leaves the size as it was,
    // not grown up to the cap.
    EXPECT_EQ(store.grow_memory(memory, 1022), -1);  // past the cap of 1,024 pages
    EXPECT_EQ(store.memory_size(memory), 3u * 65536);
}

TEST(WasmEngine, CapLeavesASmallerMaximumAlone) {
    const Engine engine({}, {});
    Store store(engine);
    const InstanceHandle instance = *store.instantiate(load(engine, fixtures::kSmallMaximum), {});
    const Extern grow = export_named(store, instance, "grow");
    // The first call answers the old size of 1 page and leaves 5. One page more is refused, far
    // below the engine's cap of 1,024, so it is the module's own maximum that holds.
    EXPECT_EQ(store.call(grow, {Value{4}})->at(0), Value{1});
    EXPECT_EQ(store.call(grow, {Value{1}})->at(0), Value{-1});
}

TEST(WasmEngine, AStoreRefusesTheInstanceThatWouldPassItsCountOfInstancesTablesOrMemories) {
    struct Case {
        const char* what;
        RuntimeLimits limits;
        std::size_t fits;  // instances of the module before the refusal
        std::string refusal;
    };
    // Each case lowers one limit and leaves the others at their defaults, so the refusal can only
    // come from the one named.
    const Case cases[] = {
        {"instances", {.instances = 3}, 3, "instantiate: instance count exceeds the store's limit of 3"},
        // Two tables an instance: the third instance would bring six.
        {"tables", {.tables = 5}, 2, "instantiate: table count exceeds the store's limit of 5"},
        {"memories", {.memories = 2}, 2, "instantiate: memory count exceeds the store's limit of 2"},
    };
    for (const Case& c : cases) {
        const Engine engine(c.limits, {});
        const Module own = load(engine, fixtures::kOwnTablesAndMemory);
        const Module borrower = load(engine, fixtures::kBorrower);
        Store store(engine);
        std::vector<InstanceHandle> made;
        auto next = store.instantiate(own, {});
        // next lives outside the loop so that the refusal is still there to inspect afterwards.
        // The bound of 10 ends the loop if no limit takes effect, and the check below then fails
        // instead of the test running on.
        for (; next && made.size() < 10; next = store.instantiate(own, {})) made.push_back(*next);
        ASSERT_FALSE(next) << c.what;
        EXPECT_EQ(made.size(), c.fits) << c.what;
        EXPECT_EQ(next.error().kind, EngineError::Kind::Instantiate) << c.what;
        EXPECT_EQ(call_failure_text(next.error()), c.refusal) << c.what;
        // What the store holds already still runs.
        EXPECT_EQ(store.call(export_named(store, made.front(), "seven"), {})->at(0), Value{7}) << c.what;

        // An imported table and memory are not new ones; the instance still counts.
        auto borrowing = store.instantiate(borrower, {export_named(store, made.front(), "table"),
                                                      export_named(store, made.front(), "memory")});
        // The borrower brings no table or memory of its own, so it fits when those are used up,
        // but it is one instance too many when instances are.
        if (std::string_view(c.what) == "instances") {
            ASSERT_FALSE(borrowing);
            EXPECT_EQ(call_failure_text(borrowing.error()), c.refusal);
        } else {
            ASSERT_TRUE(borrowing) << c.what << ": " << borrowing.error().message;
            // The answer of 1 page comes from the borrowed memory.
            EXPECT_EQ(store.call(export_named(store, *borrowing, "pages"), {})->at(0), Value{1});
        }

        // The counts are the store's own: the next one starts from nothing.
        Store fresh(engine);
        for (std::size_t i = 0; i < c.fits; ++i) EXPECT_TRUE(fresh.instantiate(own, {})) << c.what << " " << i;
    }
}

TEST(WasmEngine, BadBytesFailToLoad) {
    const Engine engine({}, {});
    // Components and core modules share the first four bytes; the next four tell them apart, and a
    // core module has 01 00 00 00 there.
    const std::vector<std::uint8_t> component = {0x00, 0x61, 0x73, 0x6D, 0x0D, 0x00, 0x01, 0x00};
    // The text format is refused as well: load_module takes binaries only, which is why the other
    // tests convert their text first.
    const std::vector<std::uint8_t> text = {'(', 'm', 'o', 'd', 'u', 'l', 'e', ')'};
    for (const auto& bytes : {std::vector<std::uint8_t>{}, component, text}) {
        auto loaded = engine.load_module(bytes);
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().kind, EngineError::Kind::Load);
        EXPECT_EQ(loaded.error().message, "not a core WebAssembly module");
    }
}

TEST(WasmEngine, TruncatedAndFlippedModulesNeverCrash) {
    const Engine engine({}, {});
    const std::vector<std::uint8_t> whole = fixtures::binary(fixtures::kWorker);
    // Checks that the intact module loads, since otherwise the cuts and flips below would prove
    // nothing.
    ASSERT_TRUE(engine.load_module(whole));
    // A cut at a section boundary is a smaller valid module; any other cut fails.
    std::size_t loadable_cuts = 0;
    for (std::size_t n = 0; n < whole.size(); ++n) {
        const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        if (engine.load_module(cut)) ++loadable_cuts;
    }
    // The shortest cut that can load is the bare 8-byte header. The bound keeps the count near the
    // number of sections, so a loader that accepted cuts inside a section would fail here.
    EXPECT_LT(loadable_cuts, 12u);
    // Starts after the header, because a change there is refused at once and would not reach the
    // section parser.
    for (std::size_t i = 8; i < whole.size(); ++i) {
        std::vector<std::uint8_t> flipped = whole;
        // Inverts all eight bits, which changes every byte whatever its value.
        flipped[i] ^= 0xFF;
        auto loaded = engine.load_module(flipped);
        if (!loaded) continue;
        // What still loads must instantiate or fail cleanly.
        Store store(engine);
        std::vector<Extern> imports;
        for (const ImportInfo& import : loaded->imports()) {
            // Stops at the first import that is not a function, so the list may be shorter than
            // the module needs. Instantiation has to answer that with an error.
            if (import.kind != ExternKind::Func) break;
            imports.push_back(store.host_function(import.func, [](HostCall&, const std::vector<Value>&,
                                                                  std::vector<Value>&) -> tl::expected<void, std::string> {
                return tl::unexpected(std::string("no"));
            }));
        }
        (void)store.instantiate(*loaded, imports);
    }
}

// How each misbehaving call ends.
struct Misbehaviour {
    std::string name;
    std::string_view wat;
    // Empty for the cases that must end during instantiation, before any export is looked up.
    std::string export_name;
    RuntimeLimits limits;
    bool tick_per_read = false;  // the epoch advances at every read: the deadline passes soon
    std::string expected;        // the failure text, or "ok:" and the answers
};

// Returns the text of the first stage that fails, or the answers if none does. It builds its own
// engine, so the limits and the clock of one case do not reach the calls running beside it.
std::string run_misbehaviour(const Misbehaviour& m) {
    // Shared ownership keeps the counter alive for as long as the engine holds the callback.
    auto ticks = std::make_shared<std::atomic<std::uint64_t>>(0);
    const Engine engine(m.limits, [ticks, tick = m.tick_per_read] {
        // fetch_add answers the value before the addition, so successive reads give 0, 1, 2 and so
        // on. Without ticks the clock stands at 0 and no deadline can pass.
        return tick ? ticks->fetch_add(1) : ticks->load();
    });
    auto module = engine.load_module(fixtures::binary(m.wat));
    if (!module) return module.error().message;
    Store store(engine);
    auto instance = store.instantiate(*module, {});
    if (!instance) return call_failure_text(instance.error());
    std::vector<Value> args;
    // deep is the one export among the cases that takes an argument.
    if (m.export_name == "deep") args.push_back(Value{0});
    auto result = store.call(*store.export_of(*instance, m.export_name), args);
    if (!result) return call_failure_text(result.error());
    std::string answers = "ok:";
    for (const Value& v : *result) answers += " " + std::to_string(std::get<std::int32_t>(v));
    return answers;
}

// A well-behaved call in a store of its own.
std::int64_t good_call(const Engine& engine, const Module& sums) {
    Store store(engine);
    auto instance = store.instantiate(sums, {});
    // A sum of the numbers up to 20000 cannot be negative, so -1 marks a failure without a second
    // return value.
    if (!instance) return -1;
    auto sum = store.call(*store.export_of(*instance, "sum_to"), {Value{20000}});
    return sum ? std::get<std::int64_t>((*sum)[0]) : -1;
}

TEST(WasmEngine, EachMisbehaviourFailsOnlyItsOwnCallWhileSevenOthersFinish) {
    const RuntimeLimits defaults;
    RuntimeLimits little_fuel;
    little_fuel.fuel = 2'000'000;
    RuntimeLimits endless_fuel;
    // The largest 64-bit budget cannot run out in a test, so only the deadline is left to end the
    // loop.
    endless_fuel.fuel = ~std::uint64_t{0};
    endless_fuel.deadline = 5;
    // The cap of 1,024 pages of 64 KiB is 64 MiB, and 65 MiB is 1,040 pages. Growth past the cap
    // is no trap: the guest gets -1 and goes on, so that case ends with answers.
    const std::vector<Misbehaviour> cases = {
        {"endless loop, fuel", fixtures::kHostile, "spin", little_fuel, false, "trap: all fuel consumed"},
        {"endless loop, deadline", fixtures::kHostile, "spin", endless_fuel, true,
         "trap: interrupted: the call ran past its deadline"},
        {"endless start code", fixtures::kSpinningStart, "", little_fuel, false,
         "instantiate: all fuel consumed"},
        {"growth past 64 MiB", fixtures::kHostile, "grow_past", defaults, false, "ok: 1 -1 1024"},
        {"65 MiB initial memory", fixtures::kHugeMemory, "", defaults, false,
         "instantiate: memory minimum size of 1040 pages exceeds the limit of 1024 pages"},
        {"deep recursion", fixtures::kHostile, "deep", defaults, false, "trap: call stack exhausted"},
        {"out-of-bounds load", fixtures::kHostile, "oob", defaults, false, "trap: out of bounds memory access"},
    };
    const Engine engine({}, {});
    const Module sums_module = load(engine, test::kSumLoopModule);
    for (const Misbehaviour& m : cases) {
        std::string failure;
        // Sized before the threads start, so each one writes its own element without a lock and no
        // element moves.
        std::vector<std::int64_t> sums(7, 0);
        {
            // The inner block is what waits: each jthread joins when the vector is destroyed, so
            // failure and sums are complete before they are read below.
            std::vector<std::jthread> threads;
            threads.emplace_back([&] { failure = run_misbehaviour(m); });
            // The index is captured by value, since the loop changes i while the threads run.
            for (std::size_t i = 0; i < sums.size(); ++i)
                threads.emplace_back([&, i] { sums[i] = good_call(engine, sums_module); });
        }
        // Only the beginning is compared, so further text after the expected words does not
        // matter; the whole text is printed on a mismatch.
        EXPECT_EQ(failure.substr(0, m.expected.size()), m.expected) << m.name << ": " << failure;
        // 20000 * 20001 / 2 = 200010000.
        for (std::int64_t sum : sums) EXPECT_EQ(sum, 200010000) << m.name;
    }
}

}  // namespace
}  // namespace larkspin::wasm
