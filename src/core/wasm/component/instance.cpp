/*
 * Turns a component's bytes into a running instance and answers calls on its exports. The bytes
 * are decoded and elaborated into a DecodedComponent, whose core modules may be compiled ahead of
 * time. Instantiation then checks the imports against the linker and the exports against the
 * wanted world, before any core code runs. Each import is bound twice, as a type for the
 * elaborator and as callable functions for the run, and elaborate_running links the two. Failure
 * texts from the lower layers are given their engine error kind here.
 */
#include "core/wasm/component/instance.hpp"

#include "core/wasm/component/decoder.hpp"
#include "core/wasm/component/elaborate.hpp"
#include "core/wasm/component/import_names.hpp"

namespace larkspin::wasm::component {
namespace {

wasm::EngineError engine_error(wasm::EngineError::Kind kind, std::string text)
{
    return wasm::EngineError{kind, std::move(text)};
}

// The component's own imports, by name and kind, for the check that the linker
// serves them all.
ComponentShape declared_imports(const Component& component)
{
    // Carries names and kinds with no types, enough for matching names but not for comparing
    // signatures. Imports of nested components are not collected.
    ComponentShape shape;
    for (const Definition& d : component.definitions) {
        if (const auto* i = std::get_if<ImportDef>(&d.value)) {
            Item item;
            item.kind = i->desc.kind == ExternDesc::Kind::Instance ? Item::Kind::Instance
                        : i->desc.kind == ExternDesc::Kind::Func   ? Item::Kind::Func
                        : i->desc.kind == ExternDesc::Kind::Type   ? Item::Kind::Type
                                                                   : Item::Kind::Component;
            shape.imports.push_back({i->name, std::move(item)});
        }
    }
    return shape;
}

// A host interface as the elaborator sees it (its types) and as the run sees it
// (its functions).
void bind_interface(const HostInterface& host, Runtime& runtime, Item& item, RtItem& rt_item)
{
    // The two export lists are filled in step, one entry in each per resource, type and function,
    // so a name found in one is found in the other.
    auto type = std::make_shared<InstanceType>();
    auto rt = std::make_shared<RtInstance>();
    for (const HostResourceDef& r : host.resources) {
        Item t;
        t.kind = Item::Kind::Type;
        t.type.kind = DefinedType::Kind::Resource;
        // Shares the host's own node instead of making a new one: the handle table tells resource
        // types apart by the node's address.
        t.type.resource = r.resource;
        type->exports.push_back({r.name, t});
        rt->exports.emplace_back(r.name, RtItem{Item::Kind::Type, nullptr, nullptr, std::nullopt});
        // A resource without a drop function is not registered; dropping an owned handle to it
        // then just frees its slot.
        if (r.drop)
            runtime.host_resource(r.resource.get(), r.drop);
    }
    for (const HostTypeDef& v : host.types) {
        Item t;
        t.kind = Item::Kind::Type;
        t.type.value = v.type;
        type->exports.push_back({v.name, t});
        rt->exports.emplace_back(v.name, RtItem{Item::Kind::Type, nullptr, nullptr, std::nullopt});
    }
    for (const HostFunctionDef& f : host.functions) {
        // One type object serves both the elaborator's item and the callable function.
        auto func_type = std::make_shared<const FuncType>(f.type);
        Item fn;
        fn.kind = Item::Kind::Func;
        fn.func = func_type;
        type->exports.push_back({f.name, fn});
        // The core function and its options stay empty; the filled host callback is what makes
        // Runtime::call take the host path.
        rt->exports.emplace_back(
            f.name, RtItem{Item::Kind::Func, std::make_shared<const RtFunc>(RtFunc{func_type, f.call, {}, {}}),
                           nullptr, std::nullopt});
    }
    item.kind = Item::Kind::Instance;
    item.instance = type;
    rt_item.kind = Item::Kind::Instance;
    rt_item.instance = rt;
}

}  // namespace

// runtime_ is built from the members, not from the parameters, which are already moved from. It is
// handed bytes_ and the address of modules_, so both must stay declared before it.
ComponentInstance::ComponentInstance(wasm::Store& store, const wasm::Engine& engine, std::vector<std::uint8_t> bytes,
                                     std::map<std::size_t, wasm::Module> modules)
    : bytes_(std::move(bytes)), modules_(std::move(modules)), runtime_(store, engine, bytes_, &modules_)
{
}

tl::expected<DecodedComponent, wasm::EngineError> decode_and_resolve(std::vector<std::uint8_t> bytes)
{
    using Kind = wasm::EngineError::Kind;
    // Decoding and elaboration read the bytes first; they are moved into the result only at the
    // end. Module ranges are offsets into this buffer, so it has to travel with the component.
    auto decoded = decode_component(bytes);
    if (!decoded)
        return tl::unexpected(engine_error(Kind::Load, decoded.error().text()));
    auto shape = elaborate(*decoded);
    if (!shape)
        return tl::unexpected(engine_error(Kind::Load, shape.error().text));
    return DecodedComponent{std::move(bytes), std::move(*decoded), std::move(*shape)};
}

namespace {

// Descends into nested components with the same map and the same outer bytes, because a nested
// module's range also counts from the start of those bytes.
tl::expected<void, wasm::EngineError> compile_in(const wasm::Engine& engine, const Component& component,
                                                 DecodedComponent& into)
{
    for (const Definition& d : component.definitions) {
        if (const auto* range = std::get_if<CoreModuleRange>(&d.value)) {
            // Makes a repeated run cheap: modules compiled before an earlier failure stay in the
            // map and are skipped.
            if (into.modules.contains(range->offset))
                continue;
            auto module = compile_core_module(engine, into.bytes, *range);
            if (!module)
                return tl::unexpected(engine_error(wasm::EngineError::Kind::Load, std::move(module.error())));
            into.modules.emplace(range->offset, std::move(*module));
        } else if (const auto* nested = std::get_if<std::shared_ptr<const Component>>(&d.value)) {
            if (auto done = compile_in(engine, **nested, into); !done)
                return done;
        }
    }
    return {};
}

}  // namespace

tl::expected<void, wasm::EngineError> compile_modules(const wasm::Engine& engine, DecodedComponent& component)
{
    // The walk reads `component.component` while it fills `component.modules`, so the definitions
    // being iterated do not change.
    return compile_in(engine, component.component, component);
}

tl::expected<std::unique_ptr<ComponentInstance>, wasm::EngineError> instantiate_component(
    wasm::Store& store, const wasm::Engine& engine, std::vector<std::uint8_t> bytes, const Linker& linker,
    std::optional<WorldExport> world)
{
    // The module map starts empty on this path, so core modules are compiled as they are
    // instantiated.
    auto decoded = decode_and_resolve(std::move(bytes));
    if (!decoded)
        return tl::unexpected(std::move(decoded.error()));
    return instantiate_component(store, engine, std::move(*decoded), linker, world);
}

tl::expected<std::unique_ptr<ComponentInstance>, wasm::EngineError> instantiate_component(
    wasm::Store& store, const wasm::Engine& engine, DecodedComponent component, const Linker& linker,
    std::optional<WorldExport> world)
{
    using Kind = wasm::EngineError::Kind;
    std::vector<std::string> provided;
    for (const HostInterface& i : linker)
        provided.push_back(i.name);
    // Has to precede the binding loop, which dereferences match_import's answer without testing
    // it.
    if (auto ok = check_imports_provided(declared_imports(component.component), provided); !ok)
        return tl::unexpected(engine_error(Kind::Instantiate, ok.error()));
    // Uses the shape resolved at decoding, so a missing or mistyped export is refused before an
    // instance exists.
    if (world) {
        if (auto ok = check_exported_interface(component.shape, world->interface_name, world->functions); !ok)
            return tl::unexpected(engine_error(Kind::Instantiate, ok.error()));
    }

    // Made before the imports are bound, since bind_interface registers the hosts' drop functions
    // in its runtime. Just the bytes and modules are moved out; the definitions and shape are
    // still read below.
    auto instance =
        std::make_unique<ComponentInstance>(store, engine, std::move(component.bytes), std::move(component.modules));
    Bindings args;
    RtBindings rt_args;
    for (const NamedItem& import : component.shape.imports) {
        const std::string served = *match_import(import.name, provided);
        for (const HostInterface& host : linker) {
            if (host.name != served)
                continue;
            Item item;
            RtItem rt_item;
            bind_interface(host, instance->runtime_, item, rt_item);
            args.emplace(import.name, std::move(item));
            rt_args.emplace(import.name, std::move(rt_item));
        }
    }
    // Fills `exports_` as it goes. A failure in here, start code included, is reported as
    // Instantiate, and the unfinished instance is destroyed with its pointer.
    auto running = elaborate_running(component.component, args, instance->runtime_, rt_args, instance->exports_);
    if (!running)
        return tl::unexpected(engine_error(Kind::Instantiate, running.error().text));
    // Replaces the empty shape with the one elaborated against the real imports.
    instance->shape_ = std::move(*running);
    return instance;
}

tl::expected<RtFuncRef, wasm::EngineError> ComponentInstance::function(std::string_view interface_name,
                                                                       std::string_view name) const
{
    using Kind = wasm::EngineError::Kind;
    // The name must match exactly, version included; no compatible version is tried here.
    const RtItem* exported = exports_.find(interface_name);
    if (!exported || exported->kind != Item::Kind::Instance)
        return tl::unexpected(
            engine_error(Kind::Instantiate, "no exported instance named `" + std::string(interface_name) + "`"));
    const RtItem* func = exported->instance->find(name);
    if (!func || func->kind != Item::Kind::Func)
        return tl::unexpected(engine_error(Kind::Instantiate, "instance export `" + std::string(interface_name) +
                                                                  "` does not have export `" + std::string(name) +
                                                                  "`"));
    return func->func;
}

tl::expected<std::optional<Value>, wasm::EngineError> ComponentInstance::call(const RtFuncRef& func,
                                                                             std::span<const Value> args)
{
    using Kind = wasm::EngineError::Kind;
    // One answer object, filled in place, so the result is never copied on its way out.
    tl::expected<std::optional<Value>, wasm::EngineError> answer;
    // `answer` starts out holding an empty optional rather than an error, which is why `*answer`
    // can be handed on to be filled.
    if (trapped_) {
        answer = tl::unexpected(engine_error(Kind::Trap, "cannot enter a component instance after it trapped"));
    } else if (auto done = runtime_.call(*func, args, *answer); !done) {
        // Any failure closes the instance, also one met while lowering the arguments, before core
        // code was entered.
        trapped_ = true;
        answer = tl::unexpected(engine_error(Kind::Trap, std::move(done.error())));
    }
    return answer;
}

}  // namespace larkspin::wasm::component
