#pragma once
// The WebAssembly engine under the plug-in runtime: core modules loaded from bytes,
// instantiated in a store with host functions, their exports called, their linear
// memories read and grown. Every store runs under hard limits (fuel, an epoch
// deadline, a memory cap), so a plug-in that loops, recurses or allocates without
// end fails only its own call.
//
// The interpreter behind it is kept out of this header (its headers compile only as
// C++17), and so is every C++20-only type: the adapter's own sources include it too.
//
// Threads: an Engine is immutable and shared by any number of threads. A Store and
// everything made in it belong to the one thread that runs its call.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#if __cplusplus >= 202002L
#include <span>
#endif

namespace larkspin::wasm {

// The first four are the values a call can pass; the others appear only in the
// signatures that modules declare.
enum class ValueType : std::uint8_t { I32, I64, F32, F64, V128, FuncRef, ExternRef };

// A core value; the alternative's index is its ValueType.
using Value = std::variant<std::int32_t, std::int64_t, float, double>;

ValueType type_of(const Value& value);

struct FuncType {
    std::vector<ValueType> params;
    std::vector<ValueType> results;
};
bool operator==(const FuncType& a, const FuncType& b);

// The per-store limits.
struct RuntimeLimits {
    // Execution budget of one store (instantiation and calls together): one unit per
    // instruction, charged at loop headers and at the entries of functions that call.
    std::uint64_t fuel = 100'000'000;
    // The largest size in bytes of any linear memory; rounded down to whole pages.
    std::uint64_t memory = 67'108'864;
    // Epoch ticks after the store's creation at which its execution is interrupted.
    std::uint64_t deadline = 3'000;
    // How many core instances one store may create, and how many tables and memories
    // those instances may define between them (imported ones are not new). The
    // interpreter has no such limits, so a component could otherwise fill the
    // process with them before any fuel is spent.
    std::uint64_t instances = 10'000;
    std::uint64_t tables = 10'000;
    std::uint64_t memories = 10'000;
};

// A core value as bare bits, typed by the signature of the function it is passed to
// or answered by: i32 and f32 (its bit pattern) in the low 32 bits, i64 and f64 (its
// bit pattern) in all 64.
using RawValue = std::uint64_t;

// Answers the engine's current epoch. Called from the threads that run plug-in
// code, every few thousand fuel units, so it must be cheap and thread-safe.
using EpochSource = std::function<std::uint64_t()>;

// Why the engine refused: the text is the engine's own, without any prefix.
struct EngineError {
    enum class Kind : std::uint8_t {
        Load,         // the bytes are not a valid core module
        Instantiate,  // an import did not match, a memory is over the cap, the start code trapped
        Trap,         // the call failed while running: fuel, deadline, a fault, a host function's refusal
    };
    Kind kind = Kind::Load;
    std::string message;
};

// The failure as a call's caller reports it: "instantiate: " or "trap: " and the
// engine's text; a load failure as it stands.
std::string call_failure_text(const EngineError& error);

enum class ExternKind : std::uint8_t { Func, Table, Memory, Global, Tag };

// An import a module declares (the engine's own additions are not listed).
struct ImportInfo {
    std::string module;
    std::string name;
    ExternKind kind = ExternKind::Func;
    FuncType func;  // for functions
};

struct ExportInfo {
    std::string name;
    ExternKind kind = ExternKind::Func;
    FuncType func;  // for functions
};

// A function, table, memory or global that lives in one store. Valid only with that
// store; a handle from another store is refused.
struct Extern {
    ExternKind kind = ExternKind::Func;
    std::uint32_t ref = 0;       // the store's own reference
    std::uint32_t store_id = 0;  // which store made it
};

// An instance in one store.
struct InstanceHandle {
    std::uint32_t index = 0;
    std::uint32_t store_id = 0;
};

class Store;

// A validated core module, already rewritten for metering. Cheap to copy; the
// loaded form is shared and immutable, so stores on several threads may each
// instantiate it.
class Module {
public:
    const std::vector<ImportInfo>& imports() const;
    const std::vector<ExportInfo>& exports() const;

    struct Loaded;

private:
    friend class Engine;
    friend class Store;
    explicit Module(std::shared_ptr<const Loaded> loaded) : loaded_(std::move(loaded)) {}
    std::shared_ptr<const Loaded> loaded_;
};

class Engine {
public:
    // `epoch` may be empty: then no deadline ever passes.
    Engine(RuntimeLimits limits, EpochSource epoch);

    const RuntimeLimits& limits() const { return limits_; }
    std::uint64_t epoch() const { return epoch_ ? epoch_() : 0; }

    // Rewrites and validates the core module in `bytes` (Kind::Load on failure).
    // Blocks for as long as reading the module takes; thread-safe.
    tl::expected<Module, EngineError> load_module(const std::uint8_t* bytes, std::size_t size) const;
#if __cplusplus >= 202002L
    tl::expected<Module, EngineError> load_module(std::span<const std::uint8_t> bytes) const {
        return load_module(bytes.data(), bytes.size());
    }
#endif

private:
    RuntimeLimits limits_;
    EpochSource epoch_;
};

// What a host function sees of the call that reached it.
class HostCall {
public:
    explicit HostCall(Store& store) : store_(store) {}
    Store& store() const { return store_; }

private:
    Store& store_;
};

// A host function: reads `args` (typed as declared), writes every result into
// `results` (sized and typed as declared). An unexpected text traps the calling
// plug-in with that text.
using HostFunction =
    std::function<tl::expected<void, std::string>(HostCall&, const std::vector<Value>& args, std::vector<Value>& results)>;

// One call's sandbox: the instances, their memories and the fuel and deadline they
// share. Made for one call and dropped with it. Not thread-safe: one thread at a
// time, and host functions may call back into the store (a guest allocator, say).
class Store {
public:
    // Takes the engine's full fuel and sets the deadline `limits().deadline` ticks
    // after the engine's current epoch (saturating).
    explicit Store(const Engine& engine);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // A host function for the imports of modules instantiated in this store.
    Extern host_function(FuncType type, HostFunction callback);

    // Instantiates `module`, giving it `imports` in the order of module.imports(),
    // and runs its start function. Kind::Instantiate on a mismatched or missing
    // import, a memory over the cap, a store that would pass its count of instances,
    // tables or memories, or a trap in the start function. An instantiation that gets
    // past the counts keeps its place in them whatever happens next.
    tl::expected<InstanceHandle, EngineError> instantiate(const Module& module, const std::vector<Extern>& imports);

    // The export `name` of an instance, or none.
    std::optional<Extern> export_of(InstanceHandle instance, const std::string& name) const;

    FuncType func_type(Extern func) const;

    // Calls a function (an export or a host function) with `args`. Kind::Trap when
    // the call fails: a trap, exhausted fuel, the passed deadline, wrong argument
    // types, or a host function's refusal.
    tl::expected<std::vector<Value>, EngineError> call(Extern func, const std::vector<Value>& args);
    // The same call with the caller's buffers: writes the results into the first
    // slots of `results` and answers how many there are (Kind::Trap when they do not
    // fit). Allocates nothing once the store has called the function and made a call
    // at this nesting level before, so it is the form for calls made over and over.
    tl::expected<std::size_t, EngineError> call(Extern func, const Value* args, std::size_t arg_count, Value* results,
                                                std::size_t result_capacity);
    // The same with bare bits, for a caller that has matched the function's signature
    // already (the component layer, when it lifts a function): only the counts are
    // checked, each slot is read and written as the signature types it.
    tl::expected<std::size_t, EngineError> call_raw(Extern func, const RawValue* args, std::size_t arg_count,
                                                    RawValue* results, std::size_t result_capacity);
#if __cplusplus >= 202002L
    tl::expected<std::size_t, EngineError> call(Extern func, std::span<const Value> args, std::span<Value> results) {
        return call(func, args.data(), args.size(), results.data(), results.size());
    }
    tl::expected<std::size_t, EngineError> call_raw(Extern func, std::span<const RawValue> args,
                                                    std::span<RawValue> results) {
        return call_raw(func, args.data(), args.size(), results.data(), results.size());
    }
#endif

    // A linear memory's bytes, valid until the memory grows.
    std::uint8_t* memory_data(Extern memory);
    std::uint64_t memory_size(Extern memory) const;
#if __cplusplus >= 202002L
    std::span<std::uint8_t> memory(Extern memory) { return {memory_data(memory), memory_size(memory)}; }
#endif
    // Grows a memory by `pages`; answers the old size in pages, or -1 when the
    // growth is refused (past the cap or the memory's own maximum).
    std::int64_t grow_memory(Extern memory, std::uint64_t pages);

    // Fuel not yet used.
    std::uint64_t fuel_left() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

// A host function under the import name that modules use for it.
struct HostFunctionEntry {
    std::string module;
    std::string name;
    FuncType type;
    HostFunction callback;
};
using HostTable = std::vector<HostFunctionEntry>;

// Instantiates `module` with every import taken from `table` by module and name.
// Kind::Instantiate when an import is missing from the table, is not a function, or
// has another type than the table's entry.
tl::expected<InstanceHandle, EngineError> instantiate_with_host(Store& store, const Module& module,
                                                                const HostTable& table);

}  // namespace larkspin::wasm
