/*
 * Links a component's parts at run time and carries calls between component values and core wasm
 * values. Core modules are instantiated from a scope's index spaces; `lift` wraps a core function
 * as a component function, `lower` does the reverse, and `call` runs a host function or a lifted
 * one. Signatures are compared when functions are lifted and modules linked, which lets calls pass
 * untyped bits later. Handles and destructors live in the Runtime and are shared by the calls
 * through it. The host functions made here capture `this`, so the Runtime must not move or die
 * while the store can call them.
 */
#include "core/wasm/component/runtime_items.hpp"

#include <array>
#include <bit>
#include <cstring>

#include "core/wasm/component/canonical_abi.hpp"

namespace larkspin::wasm::component {
namespace {

wasm::ValueType engine_type(CoreType type)
{
    switch (type) {
    case CoreType::I32: return wasm::ValueType::I32;
    case CoreType::I64: return wasm::ValueType::I64;
    case CoreType::F32: return wasm::ValueType::F32;
    case CoreType::F64: return wasm::ValueType::F64;
    }
    return wasm::ValueType::I32;
}

// Reinterprets bits and never converts numbers: I32 bits 0xFFFFFFFF become -1 and F32 bits
// 0x3F800000 become 1.0f. The 32-bit types use the low half of `bits`.
wasm::Value engine_value(const CoreValue& v)
{
    switch (v.type) {
    case CoreType::I32: return static_cast<std::int32_t>(static_cast<std::uint32_t>(v.bits));
    case CoreType::I64: return static_cast<std::int64_t>(v.bits);
    case CoreType::F32: return std::bit_cast<float>(static_cast<std::uint32_t>(v.bits));
    case CoreType::F64: return std::bit_cast<double>(v.bits);
    }
    return std::int32_t{0};
}

CoreValue abi_value(const wasm::Value& v)
{
    // Relies on the variant's order i32, i64, f32, f64. Lowered signatures are built from those
    // four types alone, so the default case is f64.
    switch (v.index()) {
    case 0: return CoreValue::i32(static_cast<std::uint32_t>(std::get<0>(v)));
    case 1: return CoreValue::i64(static_cast<std::uint64_t>(std::get<1>(v)));
    case 2: return {CoreType::F32, std::bit_cast<std::uint32_t>(std::get<2>(v))};
    default: return {CoreType::F64, std::bit_cast<std::uint64_t>(std::get<3>(v))};
    }
}

// The flat values of one call as the engine takes them, on the caller's stack. The
// lifted function's signature was matched to the flattened types when it was lifted,
// so the bits are all the engine needs.
using RawValues = InlineVector<wasm::RawValue, kMaxFlatParams>;

RawValues raw_values(const CoreValues& core)
{
    // Room for kMaxFlatParams values is inline, and longer argument lists are passed as one
    // pointer, so this does not reach the heap.
    RawValues out;
    for (const CoreValue& v : core)
        out.push_back(v.bits);
    return out;
}

CoreValues abi_values(std::span<const wasm::Value> values)
{
    CoreValues out;
    for (const wasm::Value& v : values)
        out.push_back(abi_value(v));
    return out;
}

std::vector<wasm::ValueType> engine_types(const std::vector<CoreType>& types)
{
    std::vector<wasm::ValueType> out;
    for (CoreType t : types)
        out.push_back(engine_type(t));
    return out;
}

// The parameters as core values, or one pointer to them when there are too many.
std::vector<wasm::ValueType> core_params(const FuncType& type)
{
    // The limit counts flat values, not parameters: a string takes two of them, its pointer and
    // its length.
    const auto params = flatten_params(type);
    return params.size() > kMaxFlatParams ? std::vector{wasm::ValueType::I32} : engine_types(params);
}

// The core signature of a lifted function: what the core function it wraps must be.
wasm::FuncType lifted_signature(const FuncType& type)
{
    // A result that spills comes back as an i32 pointer into the guest's memory, so `() -> string`
    // needs a core function `[] -> [i32]`.
    const auto results = flatten_result(type);
    return {core_params(type),
            results.size() > kMaxFlatResults ? std::vector{wasm::ValueType::I32} : engine_types(results)};
}

// The core value a lifted function answers: its flat result, or the pointer to one
// that spills; none without a result.
std::optional<CoreType> lifted_result_type(const FuncType& type)
{
    // Within the limit there is a single flat value, so the first entry is the whole result.
    const auto results = flatten_result(type);
    if (results.empty())
        return std::nullopt;
    return results.size() > kMaxFlatResults ? CoreType::I32 : results[0];
}

// The core signature of a lowered function: a result too large for one value is
// written to a return area the caller passes last.
wasm::FuncType lowered_signature(const FuncType& type)
{
    // The mirror of the lifted case: `() -> string` lowers to `[i32] -> []`, where the i32 is the
    // caller's return area. If the parameters spill too, that pointer is the second i32.
    wasm::FuncType out{core_params(type), {}};
    const auto results = flatten_result(type);
    if (results.size() > kMaxFlatResults)
        out.params.push_back(wasm::ValueType::I32);
    else
        out.results = engine_types(results);
    return out;
}

std::string signature_text(const wasm::FuncType& type)
{
    // Indexed by the numeric value of wasm::ValueType, so the names must keep that enum's order.
    // Two i32 parameters and one i64 result print as `[i32 i32] -> [i64]`, an empty list as `[]`.
    static constexpr const char* kNames[] = {"i32", "i64", "f32", "f64", "v128", "funcref", "externref"};
    auto list = [](const std::vector<wasm::ValueType>& types) {
        std::string out = "[";
        for (std::size_t i = 0; i < types.size(); ++i)
            out += (i ? " " : "") + std::string(kNames[static_cast<std::size_t>(types[i])]);
        return out + "]";
    };
    return list(type.params) + " -> " + list(type.results);
}

wasm::ExternKind engine_kind(CoreSort sort)
{
    switch (sort) {
    case CoreSort::Table: return wasm::ExternKind::Table;
    case CoreSort::Memory: return wasm::ExternKind::Memory;
    case CoreSort::Global: return wasm::ExternKind::Global;
    case CoreSort::Tag: return wasm::ExternKind::Tag;
    default: return wasm::ExternKind::Func;
    }
}

const char* core_sort_text(CoreSort sort)
{
    switch (sort) {
    case CoreSort::Func: return "function";
    case CoreSort::Table: return "table";
    case CoreSort::Memory: return "memory";
    case CoreSort::Global: return "global";
    default: return "item";
    }
}

template <class T>
tl::expected<T, std::string> runtime_at(const std::vector<T>& space, std::uint32_t i, const char* what)
{
    // Indices come from the component's bytes and may be anything. The element is answered as a
    // copy, so it stays valid when the space grows afterwards.
    if (i >= space.size())
        return tl::unexpected(std::string(what) + " index " + std::to_string(i) + " out of bounds");
    return space[i];
}

}  // namespace

const RtItem* RtInstance::find(std::string_view name) const noexcept
{
    // The first entry of that name wins; the pointer is good while `exports` is unchanged.
    for (const auto& [n, item] : exports) {
        if (n == name)
            return &item;
    }
    return nullptr;
}

tl::expected<wasm::Module, std::string> compile_core_module(const wasm::Engine& engine,
                                                            std::span<const std::uint8_t> bytes,
                                                            const CoreModuleRange& range)
{
    // Compares the size with what is left after the offset, so no sum can wrap around. With 100
    // bytes, offset 90 and size 20, only 10 are left and the range is refused. The first test
    // keeps the subtraction from going below zero.
    if (range.offset > bytes.size() || range.size > bytes.size() - range.offset)
        return tl::unexpected(std::string("core module outside the component's bytes"));
    auto module = engine.load_module(bytes.subspan(range.offset, range.size));
    if (!module)
        return tl::unexpected(std::move(module.error().message));
    return std::move(*module);
}

tl::expected<wasm::Module, std::string> Runtime::load_module(const CoreModuleRange& range) const
{
    if (range.offset > bytes_.size() || range.size > bytes_.size() - range.offset)
        return tl::unexpected(std::string("core module outside the component's bytes"));
    // Keyed by offset into these same bytes. A module missing from the map is compiled for this
    // use and not stored, so instantiating it again compiles it again.
    if (compiled_) {
        if (auto found = compiled_->find(range.offset); found != compiled_->end())
            return found->second;
    }
    return compile_core_module(engine_, bytes_, range);
}

tl::expected<RtCoreInstance, std::string> Runtime::instantiate_core(const RtScope& scope, const CoreInstanceDef& def)
{
    auto module = runtime_at(scope.modules, def.module, "core module");
    if (!module)
        return tl::unexpected(module.error());
    // Passed to the store without names, so it must hold exactly one item per import, in the
    // module's own order.
    std::vector<wasm::Extern> imports;
    for (const wasm::ImportInfo& import : module->imports()) {
        const std::string name = "`" + import.module + "`.`" + import.name + "`";
        const CoreInstantiateArg* arg = nullptr;
        // An argument supplies a whole core instance for the module part of an import's two-part
        // name. The search runs to the end, so the last argument of that name counts.
        for (const CoreInstantiateArg& a : def.args) {
            if (a.name == import.module)
                arg = &a;
        }
        if (!arg)
            return tl::unexpected("core module import " + name + " not found");
        auto instance = runtime_at(scope.core_instances, arg->instance, "core instance");
        if (!instance)
            return tl::unexpected(instance.error());
        const auto found = instance->exports.find(import.name);
        if (found == instance->exports.end())
            return tl::unexpected("core module import " + name + " not found");
        if (found->second.kind != import.kind)
            return tl::unexpected("core module import " + name + " is given an item of another kind");
        // `import.func` is compared just for function imports, after the kind is known to agree.
        // Lowered functions and raw calls depend on this match.
        if (import.kind == wasm::ExternKind::Func && !(store_.func_type(found->second) == import.func))
            return tl::unexpected("core module import " + name + " expects " + signature_text(import.func) +
                                  ", given " + signature_text(store_.func_type(found->second)));
        imports.push_back(found->second);
    }
    // Runs the module's start function as part of instantiation, so guest code can already call
    // lowered imports from here, and its trap ends up in this error.
    auto handle = store_.instantiate(*module, imports);
    if (!handle)
        return tl::unexpected(handle.error().message);
    RtCoreInstance out;
    for (const wasm::ExportInfo& e : module->exports()) {
        // An export the store cannot give is left out, and a later use of it is reported as not
        // found.
        if (auto item = store_.export_of(*handle, e.name))
            out.exports.emplace(e.name, *item);
    }
    return out;
}

// Makes an instance out of items already in scope; no module is instantiated and no code runs.
tl::expected<RtCoreInstance, std::string> Runtime::bundle_core(const RtScope& scope, const CoreInstanceDef& def) const
{
    RtCoreInstance out;
    for (const CoreInlineExport& e : def.exports) {
        const auto sort = static_cast<std::size_t>(e.sort);
        // Guards the indexing of `scope.core`, which has one index space per supported sort.
        if (sort >= scope.core.size())
            return tl::unexpected(std::string("core instances of this kind of item are not supported"));
        auto item = runtime_at(scope.core[sort], e.index, core_sort_text(e.sort));
        if (!item)
            return tl::unexpected(item.error());
        // A repeated name replaces the earlier item.
        out.exports.insert_or_assign(e.name, *item);
    }
    return out;
}

tl::expected<wasm::Extern, std::string> Runtime::core_export(const RtScope& scope, std::uint32_t instance,
                                                             const std::string& name, CoreSort sort) const
{
    auto inst = runtime_at(scope.core_instances, instance, "core instance");
    if (!inst)
        return tl::unexpected(inst.error());
    const auto found = inst->exports.find(name);
    if (found == inst->exports.end())
        return tl::unexpected("core instance has no export named `" + name + "`");
    // The component states which sort it expects. Without this test a memory, say, could be taken
    // for a function and enter the wrong index space.
    if (found->second.kind != engine_kind(sort))
        return tl::unexpected("core export `" + name + "` is not a " + core_sort_text(sort));
    return found->second;
}

tl::expected<CanonRuntime, std::string> Runtime::options(const RtScope& scope, const CanonOptions& options) const
{
    CanonRuntime out;
    out.encoding = options.encoding;
    // Resolves one optional index. An option that is not given leaves its target empty and counts
    // as success.
    auto core = [&](std::optional<std::uint32_t> index, CoreSort sort,
                    std::optional<wasm::Extern>& into) -> tl::expected<void, std::string> {
        if (!index)
            return {};
        auto item = runtime_at(scope.core[static_cast<std::size_t>(sort)], *index, core_sort_text(sort));
        if (!item)
            return tl::unexpected(item.error());
        into = *item;
        return {};
    };
    if (auto ok = core(options.memory, CoreSort::Memory, out.memory); !ok)
        return tl::unexpected(ok.error());
    if (auto ok = core(options.realloc, CoreSort::Func, out.realloc); !ok)
        return tl::unexpected(ok.error());
    // Its type is not checked here because it depends on the results of the function being lifted;
    // `lift` does that.
    if (auto ok = core(options.post_return, CoreSort::Func, out.post_return); !ok)
        return tl::unexpected(ok.error());
    // Old pointer, old size, alignment and new size in, new pointer out. guest_memory calls the
    // function with raw values, so the type has to be settled now.
    const wasm::FuncType realloc_type{std::vector(4, wasm::ValueType::I32), {wasm::ValueType::I32}};
    if (out.realloc && !(store_.func_type(*out.realloc) == realloc_type))
        return tl::unexpected("canonical option `realloc` has type " + signature_text(store_.func_type(*out.realloc)) +
                              ", expected " + signature_text(realloc_type));
    return out;
}

tl::expected<RtFuncRef, std::string> Runtime::lift(const RtScope& scope, const CanonDef& def, FuncTypeRef type)
{
    auto core = runtime_at(scope.core[static_cast<std::size_t>(CoreSort::Func)], def.func, "core function");
    if (!core)
        return tl::unexpected(core.error());
    const wasm::FuncType expected = lifted_signature(*type);
    const wasm::FuncType actual = store_.func_type(*core);
    // call_lifted passes bare bits without types, so this comparison is what ensures that the core
    // function reads them as they were meant.
    if (!(actual == expected))
        return tl::unexpected("lifted core function has type " + signature_text(actual) + ", expected " +
                              signature_text(expected));
    auto opts = options(scope, def.options);
    if (!opts)
        return tl::unexpected(opts.error());
    if (opts->post_return) {
        // Post-return takes the core function's results as its parameters and answers nothing: for
        // `[i32] -> [i32]` it must be `[i32] -> []`.
        const wasm::FuncType post{expected.results, {}};
        if (!(store_.func_type(*opts->post_return) == post))
            return tl::unexpected("canonical option `post-return` has type " +
                                  signature_text(store_.func_type(*opts->post_return)) + ", expected " +
                                  signature_text(post));
    }
    // Worked out before `type` is moved into the new function, and kept there so that calls need
    // not flatten the result type again.
    const std::optional<CoreType> core_result = lifted_result_type(*type);
    return std::make_shared<const RtFunc>(RtFunc{std::move(type), {}, *core, *opts, core_result});
}

// A view of a function's memory with its allocator, refreshed by every allocation.
// The allocator holds only the store and the options (both outlive the call), small
// enough that making it allocates nothing.
static GuestMemory guest_memory(wasm::Store& store, const CanonRuntime& options)
{
    GuestMemory memory;
    if (!options.memory)
        return memory;
    // A view into linear memory, which goes stale once the memory grows. Callers take a new one
    // after running guest code.
    memory.bytes = store.memory(*options.memory);
    if (options.realloc) {
        memory.realloc = [store = &store, options = &options](
                             std::uint32_t old_ptr, std::uint32_t old_size, std::uint32_t align,
                             std::uint32_t new_size) -> tl::expected<ReallocResult, AbiError> {
            const std::array<wasm::RawValue, 4> args{old_ptr, old_size, align, new_size};
            std::array<wasm::RawValue, 1> result{};
            // The allocator is guest code and may grow the memory, hence the new view returned
            // along with the pointer. A trap in it becomes an ABI error of the surrounding call.
            auto r = store->call_raw(*options->realloc, args, result);
            if (!r)
                return tl::unexpected(AbiError{r.error().message});
            const auto ptr = static_cast<std::uint32_t>(result[0]);
            return ReallocResult{ptr, store->memory(*options->memory)};
        };
    }
    return memory;
}

tl::expected<wasm::Extern, std::string> Runtime::lower(const RtScope& scope, const CanonDef& def)
{
    auto func = runtime_at(scope.funcs, def.func, "function");
    if (!func)
        return tl::unexpected(func.error());
    auto opts = options(scope, def.options);
    if (!opts)
        return tl::unexpected(opts.error());
    // The callee and the options are copied into the closure, since the host function is called
    // long after this scope's lookups are over.
    RtFuncRef callee = *func;
    const CanonRuntime options = *opts;
    return store_.host_function(
        lowered_signature(*callee->type),
        [this, callee, options](wasm::HostCall&, const std::vector<wasm::Value>& args,
                                std::vector<wasm::Value>& results) -> tl::expected<void, std::string> {
            AbiContext cx{guest_memory(store_, options), options.encoding, &handles_};
            // Kept until the end of the call, because lowering the result needs the core arguments
            // again: the last one points to the return area when the result spills.
            const CoreValues core_args = abi_values(args);
            auto values = lift_import_arguments(cx, *callee->type, core_args);
            if (!values)
                return tl::unexpected(values.error().text);
            // May run a host function or another lifted one; either way its failure text goes back
            // to the engine as this host function's error.
            auto result = call(*callee, *values);
            if (!result)
                return tl::unexpected(result.error());
            // The callee may have run guest code that grew the memory, so the view taken for the
            // arguments is replaced before the result is written.
            cx.memory = guest_memory(store_, options);
            auto out = lower_import_result(cx, *callee->type, *result, core_args);
            if (!out)
                return tl::unexpected(out.error().text);
            // The vector arrives already sized to the declared results, which resource_op uses by
            // assigning `results[0]`; appending without clearing would leave extra values in
            // front.
            results.clear();
            for (const CoreValue& v : *out)
                results.push_back(engine_value(v));
            return {};
        });
}

tl::expected<void, std::string> Runtime::drop_handle(const ResourceType* resource, std::uint32_t index)
{
    // The handle is taken out before any destructor runs, so guest code called below cannot use or
    // drop the same handle again.
    auto entry = handles_.remove(index, resource);
    if (!entry)
        return tl::unexpected(entry.error().text);
    // Dropping a borrow gives up the handle and leaves the resource itself alive.
    if (!entry->own)
        return {};
    // A destructor the component defined is preferred to a host's drop function; with neither,
    // removing the handle is all there is to do.
    if (const auto d = destructors_.find(resource); d != destructors_.end()) {
        // The destructor receives the representation, not the handle index, which is free by now.
        const std::array<wasm::RawValue, 1> rep{entry->rep};
        auto r = store_.call_raw(d->second, rep, {});
        if (!r)
            return tl::unexpected(r.error().message);
    } else if (const auto h = host_drops_.find(resource); h != host_drops_.end()) {
        h->second(entry->rep);
    }
    return {};
}

tl::expected<wasm::Extern, std::string> Runtime::resource_op(CanonDef::Kind kind,
                                                             std::shared_ptr<const ResourceType> resource)
{
    using wasm::ValueType;
    // The closures hold this bare pointer and not the shared one, so the type node must be kept
    // alive elsewhere for as long as they can be called.
    const ResourceType* r = resource.get();
    switch (kind) {
    case CanonDef::Kind::ResourceNew:
        return store_.host_function({{ValueType::I32}, {ValueType::I32}},
                                    [this, r](wasm::HostCall&, const std::vector<wasm::Value>& args,
                                              std::vector<wasm::Value>& results) -> tl::expected<void, std::string> {
                                        // The representation is stored unsigned and given back
                                        // signed with the same bits: -1 is kept as 4294967295 and
                                        // read back as -1. A new handle made here owns its
                                        // resource.
                                        auto index = handles_.add(
                                            r, static_cast<std::uint32_t>(std::get<std::int32_t>(args[0])), true);
                                        if (!index)
                                            return tl::unexpected(index.error().text);
                                        results[0] = static_cast<std::int32_t>(*index);
                                        return {};
                                    });
    case CanonDef::Kind::ResourceRep:
        return store_.host_function({{ValueType::I32}, {ValueType::I32}},
                                    [this, r](wasm::HostCall&, const std::vector<wasm::Value>& args,
                                              std::vector<wasm::Value>& results) -> tl::expected<void, std::string> {
                                        // The lookup checks the type as well, so a handle to
                                        // another resource is refused instead of giving away its
                                        // representation.
                                        auto entry =
                                            handles_.get(static_cast<std::uint32_t>(std::get<std::int32_t>(args[0])), r);
                                        if (!entry)
                                            return tl::unexpected(entry.error().text);
                                        results[0] = static_cast<std::int32_t>(entry->rep);
                                        return {};
                                    });
    default:
        // Serves the drop operation: it takes the handle index and answers nothing.
        return store_.host_function({{ValueType::I32}, {}},
                                    [this, r](wasm::HostCall&, const std::vector<wasm::Value>& args,
                                              std::vector<wasm::Value>&) -> tl::expected<void, std::string> {
                                        return drop_handle(r, static_cast<std::uint32_t>(std::get<std::int32_t>(args[0])));
                                    });
    }
}

tl::expected<void, std::string> Runtime::define_resource(const RtScope& scope, const ResourceType* resource,
                                                         std::optional<std::uint32_t> destructor)
{
    // Recorded for every resource defined here, with or without a destructor; call_lifted passes
    // the set on when it lowers arguments.
    own_resources_.insert(resource);
    if (!destructor)
        return {};
    auto func = runtime_at(scope.core[static_cast<std::size_t>(CoreSort::Func)], *destructor, "core function");
    if (!func)
        return tl::unexpected(func.error());
    // drop_handle calls the destructor with one raw value and room for no results, so any other
    // signature is refused now.
    const wasm::FuncType expected{{wasm::ValueType::I32}, {}};
    if (!(store_.func_type(*func) == expected))
        return tl::unexpected("resource destructor has type " + signature_text(store_.func_type(*func)) +
                              ", expected " + signature_text(expected));
    destructors_[resource] = *func;
    return {};
}

// Keyed by the type node's address. When one host interface serves two imports, the second binding
// sets the same entry again.
void Runtime::host_resource(const ResourceType* resource, ResourceDrop drop) { host_drops_[resource] = std::move(drop); }

tl::expected<std::optional<Value>, std::string> Runtime::call(const RtFunc& func, std::span<const Value> args)
{
    // Convenience form for callers that want the result by value; the work is done by the overload
    // that fills `result` in place.
    std::optional<Value> result;
    if (auto done = call(func, args, result); !done)
        return tl::unexpected(std::move(done.error()));
    return result;
}

tl::expected<void, std::string> Runtime::call(const RtFunc& func, std::span<const Value> args,
                                              std::optional<Value>& result)
{
    // A function has either a host callback or a core function behind it; an empty callback means
    // the latter.
    if (!func.host)
        return call_lifted(func, args, result);
    auto answer = func.host(args);
    if (!answer)
        return tl::unexpected(std::move(answer.error()));
    result = std::move(*answer);
    return {};
}

tl::expected<void, std::string> Runtime::call_lifted(const RtFunc& func, std::span<const Value> args,
                                                     std::optional<Value>& result)
{
    // A function without a memory option passes flat values only and needs no view of
    // memory.
    const bool uses_memory = func.options.memory.has_value();
    AbiContext cx;
    // Built on `func.options` itself rather than a copy, because the allocator keeps a pointer to
    // it until the call is over.
    if (uses_memory)
        cx.memory = guest_memory(store_, func.options);
    cx.encoding = func.options.encoding;
    cx.handles = &handles_;
    cx.own_resources = &own_resources_;
    // With a memory this may already run guest code, as strings and lists are placed through the
    // guest's allocator. It also notes in `cx` the borrows lent for this call.
    auto core_args = lower_call_arguments(cx, *func.type, args);
    if (!core_args)
        return tl::unexpected(std::move(core_args.error().text));
    std::array<wasm::RawValue, kMaxFlatResults> raw_out{};
    auto count = store_.call_raw(func.core, raw_values(*core_args), raw_out);
    if (!count)
        return tl::unexpected(std::move(count.error().message));
    // One value if the type has a result and none otherwise; this must hold before `raw_out[0]` is
    // read as an answer.
    if (*count != (func.core_result ? 1u : 0u))
        return tl::unexpected(std::string("core function answered an unexpected number of values"));
    CoreValues core_results;
    // Raw values carry no type, so the one worked out at lifting is put back on.
    if (func.core_result)
        core_results.push_back(CoreValue{*func.core_result, raw_out[0]});
    // The call may have grown the memory, and a spilled result has to be read through a current
    // view.
    if (uses_memory)
        cx.memory = guest_memory(store_, func.options);
    // Must finish before post-return runs, since that lets the guest free the memory the result is
    // read from.
    if (auto lifted = lift_call_result(cx, *func.type, core_results, result); !lifted)
        return tl::unexpected(std::move(lifted.error().text));
    // Gets the same raw values the core function answered, such as the pointer to a spilled
    // result, so the guest knows what to release.
    if (func.options.post_return) {
        const std::span<const wasm::RawValue> answered(raw_out.data(), *count);
        if (auto done = store_.call_raw(*func.options.post_return, answered, {}); !done)
            return tl::unexpected(std::move(done.error().message));
    }
    // Borrows last for one call, and the guest must have dropped their handles by now. This comes
    // after post-return, which can still drop them; one left in the table fails the call even
    // though `result` is already filled.
    for (std::uint32_t index : cx.lent_borrows) {
        if (handles_.live(index))
            return tl::unexpected(std::string("borrowed resources still remain at the end of the call"));
    }
    return {};
}

}  // namespace larkspin::wasm::component
