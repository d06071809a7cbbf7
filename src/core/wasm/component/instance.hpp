#pragma once
// A component made real in a store: its core modules compiled, its imports bound to
// the host's interfaces, its core instances created and its start code run; then
// its exported functions called with component-level values. Every failure is an
// engine error: Load when the bytes are no valid component, Instantiate for what
// fails before the first call, Trap for a failed call.
// Belongs to one call's store and its thread; dropped before the store.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "core/wasm/component/binary.hpp"
#include "core/wasm/component/export_check.hpp"
#include "core/wasm/component/items.hpp"
#include "core/wasm/component/runtime_items.hpp"
#include "core/wasm/engine/engine.hpp"

namespace larkspin::wasm::component {

struct HostFunctionDef {
    std::string name;
    FuncType type;
    HostFunc call;
};

// A resource type the host defines. Functions of the interface use the same node
// in their types; `drop` ends the host's resource when a component drops its owned
// handle (may be empty).
struct HostResourceDef {
    std::string name;
    std::shared_ptr<const ResourceType> resource;
    ResourceDrop drop;
};

// A named value type the interface exports ("level", an enum its functions use).
struct HostTypeDef {
    std::string name;
    ValTypeRef type;
};

// One interface the host provides, under its full versioned name
// ("wasi:io/streams@0.2.12").
struct HostInterface {
    std::string name;
    std::vector<HostResourceDef> resources;
    std::vector<HostFunctionDef> functions;
    std::vector<HostTypeDef> types;
};

// Everything a component may import. A component's import is served by the
// interface of the same name or of a semver-compatible version.
using Linker = std::vector<HostInterface>;

// The interface the host will call and the functions it needs of it, checked before
// anything runs.
struct WorldExport {
    std::string_view interface_name;
    std::span<const ExpectedFunction> functions;
};

// A component decoded and its types resolved, with the bytes its core modules are
// read from: what a load checks once and an instantiation then builds on.
struct DecodedComponent {
    std::vector<std::uint8_t> bytes;
    Component component;
    ComponentShape shape;
    // Core modules already compiled, by their offset in `bytes`; an instantiation
    // compiles the ones missing here.
    std::map<std::size_t, wasm::Module> modules;
};

// Decodes `bytes` and resolves the component's types; Load when they are no valid
// component. Pure; safe on any thread.
tl::expected<DecodedComponent, wasm::EngineError> decode_and_resolve(std::vector<std::uint8_t> bytes);

// Compiles every core module of `component`, nested components' too, so that an
// invalid module is refused before anything is instantiated (Load, the first
// failure's text). Thread-safe, like the engine's own compilation.
tl::expected<void, wasm::EngineError> compile_modules(const wasm::Engine& engine, DecodedComponent& component);

class ComponentInstance {
public:
    ComponentInstance(wasm::Store& store, const wasm::Engine& engine, std::vector<std::uint8_t> bytes,
                      std::map<std::size_t, wasm::Module> modules = {});
    ComponentInstance(const ComponentInstance&) = delete;
    ComponentInstance& operator=(const ComponentInstance&) = delete;

    // The exported function `name` of the exported instance `interface_name`.
    tl::expected<RtFuncRef, wasm::EngineError> function(std::string_view interface_name, std::string_view name) const;
    // Calls an exported function. After a trap the instance refuses further calls.
    tl::expected<std::optional<Value>, wasm::EngineError> call(const RtFuncRef& func, std::span<const Value> args);

    const ComponentShape& shape() const noexcept { return shape_; }

    friend tl::expected<std::unique_ptr<ComponentInstance>, wasm::EngineError> instantiate_component(
        wasm::Store& store, const wasm::Engine& engine, DecodedComponent component, const Linker& linker,
        std::optional<WorldExport> world);

private:
    std::vector<std::uint8_t> bytes_;  // the component's bytes, which the runtime reads modules from
    std::map<std::size_t, wasm::Module> modules_;  // those of its modules compiled at load
    Runtime runtime_;
    ComponentShape shape_;
    RtInstance exports_;
    bool trapped_ = false;
};

// Checks and instantiates the decoded component in `store`, with its imports from
// `linker`. With a `world`, its interface and functions must be exported, with
// their types, or nothing runs.
tl::expected<std::unique_ptr<ComponentInstance>, wasm::EngineError> instantiate_component(
    wasm::Store& store, const wasm::Engine& engine, DecodedComponent component, const Linker& linker,
    std::optional<WorldExport> world = std::nullopt);
// The same from the component's bytes, decoded first.
tl::expected<std::unique_ptr<ComponentInstance>, wasm::EngineError> instantiate_component(
    wasm::Store& store, const wasm::Engine& engine, std::vector<std::uint8_t> bytes, const Linker& linker,
    std::optional<WorldExport> world = std::nullopt);

}  // namespace larkspin::wasm::component
