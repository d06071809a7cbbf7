#pragma once
// What a component instance holds while it runs: its items at run time beside the
// types the elaborator resolves (functions that can be called, instances with
// those functions, core modules, core instances and their exports), and the store
// operations that create them. The elaborator walks a component's definitions once
// and, when it is given a Runtime, makes each definition real as it goes, so the
// index spaces of the type check and of the run can never disagree.
// Owned by one call's store; one thread at a time.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "core/wasm/component/abi_value.hpp"
#include "core/wasm/component/binary.hpp"
#include "core/wasm/component/canonical_abi.hpp"
#include "core/wasm/component/items.hpp"
#include "core/wasm/component/resource_table.hpp"
#include "core/wasm/engine/engine.hpp"

namespace larkspin::wasm::component {

// A function of the host: the component-level arguments, typed as its FuncType
// says; an unexpected text traps the calling component with that text.
using HostFunc = std::function<tl::expected<std::optional<Value>, std::string>(std::span<const Value> args)>;

// The options of a lifted or lowered function, resolved to the store's items.
struct CanonRuntime {
    StringEncoding encoding = StringEncoding::Utf8;
    std::optional<wasm::Extern> memory;
    std::optional<wasm::Extern> realloc;
    std::optional<wasm::Extern> post_return;
};

// A component-level function at run time: a host function, or a core function
// lifted with its options.
struct RtFunc {
    FuncTypeRef type;
    HostFunc host;  // set for a host function
    wasm::Extern core;
    CanonRuntime options;
    // The type of the one core value the lifted core function answers (a pointer when
    // the result spills), or none for a function without a result.
    std::optional<CoreType> core_result;
};
using RtFuncRef = std::shared_ptr<const RtFunc>;

struct RtInstance;
using RtInstanceRef = std::shared_ptr<const RtInstance>;

struct RtItem {
    Item::Kind kind = Item::Kind::Func;
    RtFuncRef func;                     // Func
    RtInstanceRef instance;             // Instance
    std::optional<wasm::Module> module;  // CoreModule
};

struct RtInstance {
    std::vector<std::pair<std::string, RtItem>> exports;
    const RtItem* find(std::string_view name) const noexcept;
};

using RtBindings = std::map<std::string, RtItem, std::less<>>;

struct RtCoreInstance {
    std::map<std::string, wasm::Extern, std::less<>> exports;
};

// The run-time index spaces of one component scope, beside the elaborator's.
struct RtScope {
    std::vector<wasm::Module> modules;
    std::vector<RtCoreInstance> core_instances;
    // Core functions, tables, memories and globals, by CoreSort.
    std::array<std::vector<wasm::Extern>, 4> core;
    std::vector<RtFuncRef> funcs;
    std::vector<RtInstanceRef> instances;
};

// How the host ends a resource of its own when a component drops its last handle.
using ResourceDrop = std::function<void(std::uint32_t rep)>;

// Compiles the core module `range` of the component's `bytes`; the engine's
// text, or this layer's when the range lies outside the bytes.
tl::expected<wasm::Module, std::string> compile_core_module(const wasm::Engine& engine,
                                                            std::span<const std::uint8_t> bytes,
                                                            const CoreModuleRange& range);

// The store operations behind instantiation and calls. Failures are texts: the
// engine's own, or this layer's ("core module import `m`.`n` not found").
class Runtime {
public:
    // `compiled` holds modules compiled before, by offset (may be null).
    Runtime(wasm::Store& store, const wasm::Engine& engine, std::span<const std::uint8_t> bytes,
            const std::map<std::size_t, wasm::Module>* compiled = nullptr)
        : store_(store), engine_(engine), bytes_(bytes), compiled_(compiled) {}

    tl::expected<wasm::Module, std::string> load_module(const CoreModuleRange& range) const;
    tl::expected<RtCoreInstance, std::string> instantiate_core(const RtScope& scope, const CoreInstanceDef& def);
    tl::expected<RtCoreInstance, std::string> bundle_core(const RtScope& scope, const CoreInstanceDef& def) const;
    tl::expected<wasm::Extern, std::string> core_export(const RtScope& scope, std::uint32_t instance,
                                                        const std::string& name, CoreSort sort) const;

    tl::expected<RtFuncRef, std::string> lift(const RtScope& scope, const CanonDef& def, FuncTypeRef type);
    tl::expected<wasm::Extern, std::string> lower(const RtScope& scope, const CanonDef& def);
    tl::expected<wasm::Extern, std::string> resource_op(CanonDef::Kind kind,
                                                        std::shared_ptr<const ResourceType> resource);
    // A resource that this component defines, with its destructor if it names one.
    tl::expected<void, std::string> define_resource(const RtScope& scope, const ResourceType* resource,
                                                    std::optional<std::uint32_t> destructor);
    void host_resource(const ResourceType* resource, ResourceDrop drop);

    // Calls a function with component-level values; the text of a failure is the
    // trap's. The second form writes the result into the caller's `result`.
    tl::expected<std::optional<Value>, std::string> call(const RtFunc& func, std::span<const Value> args);
    tl::expected<void, std::string> call(const RtFunc& func, std::span<const Value> args,
                                         std::optional<Value>& result);

    HandleTable& handles() noexcept { return handles_; }

private:
    tl::expected<CanonRuntime, std::string> options(const RtScope& scope, const CanonOptions& options) const;
    tl::expected<void, std::string> call_lifted(const RtFunc& func, std::span<const Value> args,
                                                std::optional<Value>& result);
    tl::expected<void, std::string> drop_handle(const ResourceType* resource, std::uint32_t index);

    wasm::Store& store_;
    const wasm::Engine& engine_;
    std::span<const std::uint8_t> bytes_;
    const std::map<std::size_t, wasm::Module>* compiled_;
    HandleTable handles_;
    std::map<const ResourceType*, wasm::Extern> destructors_;
    std::set<const ResourceType*> own_resources_;
    std::map<const ResourceType*, ResourceDrop> host_drops_;
};

}  // namespace larkspin::wasm::component
