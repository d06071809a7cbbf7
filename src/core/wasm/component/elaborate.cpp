/*
 * Walks a component's definitions in order, checks them against the definitions before them and
 * yields the shape of the component's imports and exports; given a Runtime, the same walk also
 * instantiates it. Each walk fills a Scope whose vectors are index spaces: a definition reads
 * earlier entries by index and appends its own. A nested component is stored unwalked and entered
 * through run() when it is instantiated or its shape is wanted. With a runtime, Scope::rt has to
 * grow in the same order as the typed spaces, or an index would name different things in the two.
 * Failures are thrown as Failure and become a TypeCheckError in the two entry points.
 */
#include "core/wasm/component/elaborate.hpp"

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "core/base/overloaded.hpp"
#include "core/wasm/component/canonical_abi.hpp"
#include "core/wasm/component/runtime_items.hpp"

namespace larkspin::wasm::component {
namespace {

// A component definition together with the scope that its outer aliases reach.
struct Scope;
struct ComponentEntry {
    std::shared_ptr<const Component> definition;  // null for an imported component
    // Defined components are instantiated only while their scope is being built or
    // from scopes inside it, so a weak link suffices and makes no cycle.
    std::weak_ptr<const Scope> parent;
    ComponentShapeRef shape;  // imported components only
};

// The index spaces of one component or one type's declarations. Entries are appended and never
// removed, so a position, once given, keeps naming the same item. Holding the parent strongly
// keeps the enclosing scopes alive for outer aliases.
struct Scope {
    std::shared_ptr<const Scope> parent;
    std::vector<DefinedType> types;
    std::vector<FuncTypeRef> funcs;
    std::vector<InstanceTypeRef> instances;
    std::vector<ComponentEntry> components;
    // Core index spaces: only their sizes matter here.
    std::array<std::uint64_t, 8> core{};
    // The same index spaces made real, when the walk instantiates.
    RtScope rt;
};

// Carries the message from fail() up to elaborate() or elaborate_running(), which catch it, so it
// does not leave this file.
struct Failure {
    std::string text;
};

std::string sort_text(Sort sort)
{
    switch (sort) {
    case Sort::Core: return "core item";
    case Sort::Func: return "function";
    case Sort::Value: return "value";
    case Sort::Type: return "type";
    case Sort::Component: return "component";
    case Sort::Instance: return "instance";
    }
    return "item";
}

// Serves one elaboration. The budget, the depth and the runtime switches are shared by the whole
// recursion, and some are not put back when a Failure is thrown, so an Elaborator must not be used
// again after one.
class Elaborator {
public:
    // Without a runtime the walk checks and describes, but makes nothing.
    explicit Elaborator(Runtime* runtime = nullptr) : rt_(runtime) {}

    // Null args leave the imports abstract, as their declarations describe them; with args, each
    // import must find its argument by name. The runtime arguments are consulted when a runtime is
    // set, and rt_exports receives the exported runtime items as the walk reaches them.
    ComponentShape run(const Component& component, std::shared_ptr<const Scope> parent, const Bindings* args,
                       const RtBindings* rt_args = nullptr, RtInstance* rt_exports = nullptr)
    {
        // A component may reach itself through an outer alias; nesting is bounded
        // whichever way it recurses. A failure ends the whole elaboration, so the
        // count need not be restored on that path.
        if (++depth_ > kMaxInstantiationDepth)
            fail("component too complex: instantiations nest too deeply");
        ComponentShape shape = definitions(component, std::move(parent), args, rt_args, rt_exports);
        --depth_;
        return shape;
    }

    // The result indexes Scope::core, so every CoreSort value has to stay below the 8 slots of
    // that array.
    static std::size_t index(CoreSort sort) { return static_cast<std::size_t>(sort); }

private:
    // Counts runs that are active at once: 64 nested runs pass and the 65th fails. Runs started by
    // shape_of() count as well as instantiations.
    static constexpr unsigned kMaxInstantiationDepth = 64;

    // Takes the definitions strictly in order. An index can therefore name nothing but an earlier
    // definition, which is what rules out cycles inside one scope.
    ComponentShape definitions(const Component& component, std::shared_ptr<const Scope> parent, const Bindings* args,
                               const RtBindings* rt_args, RtInstance* rt_exports)
    {
        // Shared rather than local, because nested components keep a weak link to it and scopes
        // opened for type declarations use it as their parent.
        auto scope = std::make_shared<Scope>();
        scope->parent = std::move(parent);
        ComponentShape shape;
        // Two sets, so an import and an export may have the same name, while two imports may not.
        std::set<std::string, std::less<>> import_names, export_names;
        for (const Definition& d : component.definitions) {
            step();
            std::visit(Overloaded{
                           [&](const CoreModuleRange& range) {
                               ++scope->core[index(CoreSort::Module)];
                               if (rt_)
                                   scope->rt.modules.push_back(must(rt_->load_module(range)));
                           },
                           [&](const CoreInstanceDef& def) {
                               // The indices are checked before the runtime sees the definition,
                               // so instantiate_core and bundle_core are handed indices within the
                               // counted spaces.
                               core_instance(*scope, def);
                               if (rt_)
                                   scope->rt.core_instances.push_back(
                                       must(def.instantiate ? rt_->instantiate_core(scope->rt, def)
                                                            : rt_->bundle_core(scope->rt, def)));
                           },
                           [&](const CoreTypeDef&) { ++scope->core[index(CoreSort::Type)]; },
                           [&](const std::shared_ptr<const Component>& nested) {
                               // The nested component is only recorded here, with this scope as
                               // the one its outer aliases start from. Its own definitions are
                               // walked when something instantiates it or asks for its shape.
                               scope->components.push_back({nested, scope, nullptr});
                           },
                           [&](const InstanceDef& def) {
                               // instance() appends the runtime instance itself but leaves the
                               // type to be appended here, so that both spaces grow by one.
                               auto made = instance(*scope, def);
                               scope->instances.push_back(std::move(made));
                           },
                           [&](const Alias& a) { alias(*scope, a); },
                           [&](const RawDefTypeRef& t) { scope->types.push_back(def_type(scope, *t)); },
                           [&](const CanonDef& c) { canon(*scope, c); },
                           [&](const StartDef& st) { start(*scope, st); },
                           [&](const ImportDef& i) {
                               unique_name(import_names, i.name, "import");
                               shape.imports.push_back({i.name, import(*scope, i, args, rt_args)});
                           },
                           [&](const ExportDef& e) {
                               unique_name(export_names, e.name, "export");
                               shape.exports.push_back({e.name, export_item(*scope, e, rt_exports)});
                           },
                       },
                       d.value);
        }
        return shape;
    }

    // Adds the name to the set as it checks it: insert() reports in `second` whether the name was
    // new.
    static void unique_name(std::set<std::string, std::less<>>& seen, const std::string& name, const char* what)
    {
        if (name.empty())
            fail(std::string(what) + " without a name");
        if (!seen.insert(name).second)
            fail(std::string(what) + " name `" + name + "` given twice");
    }

    [[noreturn]] static void fail(std::string text) { throw Failure{std::move(text)}; }

    // Turns a runtime's error result into a Failure, so runtime errors and check errors leave the
    // walk by the same path.
    template <class T>
    static T must(tl::expected<T, std::string> result)
    {
        if (!result)
            fail(std::move(result.error()));
        return std::move(*result);
    }
    static void must(tl::expected<void, std::string> result)
    {
        if (!result)
            fail(std::move(result.error()));
    }

    // Counts work against the budget: one unit per definition, and the size of every
    // type compared or walked and of every list of exports searched or copied.
    void step(std::size_t units = 1)
    {
        // Added first and compared after: a total equal to kMaxElaborationSteps still passes, one
        // more fails.
        steps_ += units;
        if (steps_ > kMaxElaborationSteps)
            fail("component too complex to check");
    }

    // Returns a reference into the vector, which a later push onto the same vector may leave
    // dangling; copy what is needed before the space grows. With 3 entries, indices 0 to 2 pass
    // and 3 fails with "index 3 out of bounds (3 defined)".
    template <class T>
    static const T& at(const std::vector<T>& space, std::uint32_t i, const char* what)
    {
        if (i >= space.size())
            fail(std::string(what) + " index " + std::to_string(i) + " out of bounds (" + std::to_string(space.size()) +
                 " defined)");
        return space[i];
    }

    static void check_core(const Scope& s, CoreSort sort, std::uint32_t i)
    {
        if (i >= s.core[index(sort)])
            fail("core item index " + std::to_string(i) + " out of bounds");
    }

    // A count of 0 is the scope itself. The scope of a type's declarations is a level too: inside
    // an instance type of the outermost component, 1 reaches the component and 2 fails. The loop
    // stops at the first missing parent, so a huge count costs no more than the real nesting.
    static const Scope& outer(const Scope& s, std::uint32_t count)
    {
        const Scope* current = &s;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (!current->parent)
                fail("outer alias reaches past the outermost component");
            current = current->parent.get();
        }
        return *current;
    }

    // --- core definitions -------------------------------------------------------

    static void core_instance(Scope& s, const CoreInstanceDef& def)
    {
        // The two forms use different index spaces: instantiation names a module and the instances
        // given to it, while a bundle of inline exports names core items of whatever sort each
        // export states. The new instance is counted after the checks, so it cannot refer to
        // itself.
        if (def.instantiate) {
            check_core(s, CoreSort::Module, def.module);
            for (const CoreInstantiateArg& a : def.args)
                check_core(s, CoreSort::Instance, a.instance);
        } else {
            for (const CoreInlineExport& e : def.exports)
                check_core(s, e.sort, e.index);
        }
        ++s.core[index(CoreSort::Instance)];
    }

    // --- items --------------------------------------------------------------------

    Item item_at(const Scope& s, const SortIndex& si)
    {
        // The typed view of an item. For a component this may walk its whole definition through
        // shape_of(), which is why this method is not static.
        Item out;
        switch (si.sort) {
        case Sort::Func:
            out.kind = Item::Kind::Func;
            out.func = at(s.funcs, si.index, "function");
            return out;
        case Sort::Type:
            out.kind = Item::Kind::Type;
            out.type = at(s.types, si.index, "type");
            return out;
        case Sort::Instance:
            out.kind = Item::Kind::Instance;
            out.instance = at(s.instances, si.index, "instance");
            return out;
        case Sort::Component:
            out.kind = Item::Kind::Component;
            out.component = shape_of(at(s.components, si.index, "component"));
            return out;
        case Sort::Core:
            // Component-level items include core modules but no other core sort, and a module is
            // represented by its kind alone once its index is checked.
            if (si.core_sort != CoreSort::Module)
                fail("a core item other than a module cannot be a component-level item");
            check_core(s, CoreSort::Module, si.index);
            out.kind = Item::Kind::CoreModule;
            return out;
        case Sort::Value: break;
        }
        fail("values are not supported");
    }

    // The runtime counterpart of item_at(), reading the same indices from Scope::rt. Types and
    // components have no runtime space, so they yield just their kind. The function case leaves
    // `kind` at its default, which has to be Func for push_rt() to store the item.
    static RtItem rt_item_at(const Scope& s, const SortIndex& si)
    {
        RtItem out;
        switch (si.sort) {
        case Sort::Func: out.func = at(s.rt.funcs, si.index, "function"); return out;
        case Sort::Instance:
            out.kind = Item::Kind::Instance;
            out.instance = at(s.rt.instances, si.index, "instance");
            return out;
        case Sort::Type: out.kind = Item::Kind::Type; return out;
        case Sort::Component: out.kind = Item::Kind::Component; return out;
        case Sort::Core:
            out.kind = Item::Kind::CoreModule;
            out.module = at(s.rt.modules, si.index, "core module");
            return out;
        case Sort::Value: break;
        }
        fail("values are not supported");
    }

    // Appends to the runtime space that matches the item's kind; types and components add nothing.
    // An item without an implementation is refused here, so later uses by index find a real one.
    static void push_rt(Scope& s, const RtItem& item)
    {
        switch (item.kind) {
        case Item::Kind::Func:
            if (!item.func)
                fail("function has no implementation");
            s.rt.funcs.push_back(item.func);
            break;
        case Item::Kind::Instance:
            if (!item.instance)
                fail("instance has no implementation");
            s.rt.instances.push_back(item.instance);
            break;
        case Item::Kind::CoreModule:
            if (!item.module)
                fail("core module has no implementation");
            s.rt.modules.push_back(*item.module);
            break;
        default: break;
        }
    }

    ComponentShapeRef shape_of(const ComponentEntry& entry)
    {
        // An imported component has no definition to walk, and its declared shape is the answer.
        if (entry.shape)
            return entry.shape;
        // A defined component as a component-level item: its imports and exports
        // with its imports left abstract. Only its types are wanted, so nothing of
        // it runs.
        auto parent = entry.parent.lock();
        // The link is weak, so it is empty once the scope that defined the component has been
        // destroyed.
        if (!parent)
            fail("component used outside its scope");
        // Clearing rt_ makes the nested run a pure check: no modules are loaded and no start
        // function is called. It is put back below; if run() throws, the whole elaboration ends
        // and the value no longer matters.
        Runtime* const runtime = std::exchange(rt_, nullptr);
        // Null args keep the imports abstract. The shape is not stored in the entry, so each use
        // walks the component again and is charged to the budget again.
        auto shape = std::make_shared<const ComponentShape>(run(*entry.definition, parent, nullptr));
        rt_ = runtime;
        return shape;
    }

    // Appends to the typed space of the item's kind. A component pushed here has a shape but no
    // definition or parent, so instance() can give a type to an instance of it but refuses to run
    // one.
    static void push(Scope& s, const Item& item)
    {
        switch (item.kind) {
        case Item::Kind::Func: s.funcs.push_back(item.func); break;
        case Item::Kind::Type: s.types.push_back(item.type); break;
        case Item::Kind::Instance: s.instances.push_back(item.instance); break;
        case Item::Kind::Component: s.components.push_back({nullptr, {}, item.component}); break;
        case Item::Kind::CoreModule: ++s.core[index(CoreSort::Module)]; break;
        }
    }

    static Item::Kind kind_of(Sort sort)
    {
        switch (sort) {
        case Sort::Func: return Item::Kind::Func;
        case Sort::Type: return Item::Kind::Type;
        case Sort::Instance: return Item::Kind::Instance;
        case Sort::Component: return Item::Kind::Component;
        default: return Item::Kind::CoreModule;
        }
    }

    // Handles both forms of instance: a bundle of existing items under new names, or the
    // instantiation of a component with arguments matched by name. Returns the type for the caller
    // to append, and appends the runtime instance itself.
    InstanceTypeRef instance(Scope& s, const InstanceDef& def)
    {
        auto out = std::make_shared<InstanceType>();
        auto rt_out = std::make_shared<RtInstance>();
        if (!def.instantiate) {
            for (const NamedSortIndex& e : def.items) {
                out->exports.push_back({e.name, item_at(s, e.item)});
                if (rt_)
                    rt_out->exports.emplace_back(e.name, rt_item_at(s, e.item));
            }
            if (rt_)
                s.rt.instances.push_back(rt_out);
            return out;
        }
        // The reference stays valid through the nested run below, because inner scopes append to
        // their own vectors and reach this one only as const.
        const ComponentEntry& entry = at(s.components, def.component, "component");
        Bindings args;
        // An argument is resolved in the scope that instantiates, not in the component's own
        // scope. emplace() leaves an existing entry alone and reports it, which is how a repeated
        // name is noticed.
        for (const NamedSortIndex& a : def.items) {
            if (!args.emplace(a.name, item_at(s, a.item)).second)
                fail("instantiation argument `" + a.name + "` given twice");
        }
        // Repeated names were refused above, so the results of these insertions need no check.
        RtBindings rt_args;
        if (rt_) {
            for (const NamedSortIndex& a : def.items)
                rt_args.emplace(a.name, rt_item_at(s, a.item));
        }
        // A component known only by its shape cannot be walked. Its declared exports are copied as
        // the instance's type, and with a runtime the case is refused because there is nothing to
        // execute.
        if (!entry.definition) {
            if (rt_)
                fail("instantiating an imported component is not supported");
            if (!entry.shape)
                fail("component has no type");
            step(entry.shape->imports.size() + entry.shape->exports.size());
            for (const NamedItem& i : entry.shape->imports) {
                if (!args.count(i.name))
                    fail("missing instantiation argument `" + i.name + "`");
            }
            out->exports = entry.shape->exports;
            return out;
        }
        // The parent of the new run is the scope where the component was defined, not the one
        // instantiating it, since that is where its outer aliases were written to resolve.
        auto parent = entry.parent.lock();
        if (!parent)
            fail("component instantiated outside its scope");
        // The run fills rt_out while it walks the exports, and the instance joins the runtime
        // space only after the run has finished. An argument that no import names is ignored,
        // since the lookup starts from the imports.
        ComponentShape shape = run(*entry.definition, parent, &args, rt_ ? &rt_args : nullptr, rt_out.get());
        out->exports = std::move(shape.exports);
        if (rt_)
            s.rt.instances.push_back(rt_out);
        return out;
    }

    void alias(Scope& s, const Alias& a)
    {
        switch (a.target) {
        case Alias::Target::InstanceExport: {
            const InstanceTypeRef& inst = at(s.instances, a.instance, "instance");
            // Charged before the search, so repeated aliases into an instance with many exports
            // use up the budget.
            step(inst->exports.size());
            const Item* item = inst->find(a.name);
            if (!item)
                fail("instance has no export named `" + a.name + "`");
            // Modules are the one core sort that a component instance can export; other core items
            // are reached through a core instance instead.
            const bool core_module = a.sort.sort == Sort::Core && a.sort.core_sort == CoreSort::Module;
            if (a.sort.sort == Sort::Core && !core_module)
                fail("a component instance exports no core items other than modules");
            if (core_module ? item->kind != Item::Kind::CoreModule : item->kind != kind_of(a.sort.sort))
                fail("export `" + a.name + "` is a " + std::string(item_kind_text(item->kind)) + ", not a " +
                     sort_text(a.sort.sort));
            // This may reallocate s.instances and leave `inst` dangling, so `inst` must not be
            // used below. `item` stays good: it points into the InstanceType, which the entry in
            // the vector still owns.
            push(s, *item);
            // Aliases inside a type's declarations only describe items, and their scope has no
            // runtime instances to look in.
            if (rt_ && runtime_scope_) {
                const RtItem* rt_item = at(s.rt.instances, a.instance, "instance")->find(a.name);
                if (!rt_item)
                    fail("instance has no export named `" + a.name + "`");
                push_rt(s, *rt_item);
            }
            return;
        }
        case Alias::Target::CoreInstanceExport:
            // Core exports are not described by the typed walk, so here the instance index is
            // checked and the item counted. The name is resolved by core_export() when there is a
            // runtime.
            check_core(s, CoreSort::Instance, a.instance);
            ++s.core[index(a.sort.core_sort)];
            if (rt_ && runtime_scope_) {
                // Keeps the subscript below inside the runtime's core spaces, which may cover
                // fewer sorts than the counters do.
                if (index(a.sort.core_sort) >= s.rt.core.size())
                    fail("core items of this kind are not supported");
                s.rt.core[index(a.sort.core_sort)].push_back(
                    must(rt_->core_export(s.rt, a.instance, a.name, a.sort.core_sort)));
            }
            return;
        case Alias::Target::Outer: {
            const Scope& target = outer(s, a.outer_count);
            switch (a.sort.sort) {
            // With a count of 0, `target` is `s`, and the element pushed belongs to the vector
            // being extended. push_back() has to handle that even when it reallocates.
            case Sort::Type: s.types.push_back(at(target.types, a.outer_index, "type")); return;
            case Sort::Component:
                // Copies the entry with its parent link, so the component still resolves its own
                // outer aliases from where it was defined, however deep the alias is.
                s.components.push_back(at(target.components, a.outer_index, "component"));
                return;
            case Sort::Core:
                if (a.sort.core_sort == CoreSort::Module || a.sort.core_sort == CoreSort::Type) {
                    if (a.outer_index >= target.core[index(a.sort.core_sort)])
                        fail("outer alias index out of bounds");
                    ++s.core[index(a.sort.core_sort)];
                    // The module is shared from the outer runtime scope rather than loaded again.
                    // Core types have no runtime side, so their counter is enough.
                    if (rt_ && runtime_scope_ && a.sort.core_sort == CoreSort::Module)
                        s.rt.modules.push_back(at(target.rt.modules, a.outer_index, "core module"));
                    return;
                }
                break;
            default: break;
            }
            fail("outer aliases may name only types, components, core modules and core types");
        }
        }
    }

    // --- types --------------------------------------------------------------------

    static ValTypeRef val_type(const Scope& s, const RawValType& t)
    {
        // The cast requires the raw primitive codes to use the numbering of TypeKind.
        if (!t.is_index)
            return primitive(static_cast<TypeKind>(t.primitive));
        const DefinedType& d = at(s.types, t.index, "type");
        if (d.kind != DefinedType::Kind::Value)
            fail("type index " + std::to_string(t.index) + " is not a value type");
        return d.value;
    }

    // Null stands for "no type": a variant case or a side of a result without a payload, or a
    // function without a result.
    static ValTypeRef optional_val_type(const Scope& s, const std::optional<RawValType>& t)
    {
        return t ? val_type(s, *t) : nullptr;
    }

    // Callers get the shared object itself, not a copy, because resources are told apart by the
    // address of their ResourceType.
    static std::shared_ptr<const ResourceType> resource_at(const Scope& s, std::uint32_t i)
    {
        const DefinedType& d = at(s.types, i, "type");
        if (d.kind != DefinedType::Kind::Resource)
            fail("type index " + std::to_string(i) + " is not a resource");
        return d.resource;
    }

    static void check_labels(const std::vector<std::string>& labels, const char* what)
    {
        if (labels.empty())
            fail(std::string(what) + " without cases");
        // The views point into `labels`, which outlives the set, so no strings are copied. For
        // "a", "b", "a" the third insertion fails and the name is reported.
        std::set<std::string_view> seen;
        for (const std::string& label : labels) {
            if (label.empty())
                fail(std::string(what) + " with an empty name");
            if (!seen.insert(label).second)
                fail(std::string(what) + " name `" + label + "` given twice");
        }
    }

    // Resolves a raw type to a shared ValType. Children are looked up among types already defined
    // in scope, so a value type cannot contain itself.
    static ValTypeRef def_val_type(const Scope& s, const RawDefValType& raw)
    {
        using K = RawDefValType::Kind;
        if (raw.kind == K::Primitive)
            return primitive(static_cast<TypeKind>(raw.primitive));
        auto t = std::make_shared<ValType>();
        std::vector<std::string> names;
        switch (raw.kind) {
        case K::Record:
        case K::Variant:
        case K::Tuple:
            t->kind = raw.kind == K::Record ? TypeKind::Record : raw.kind == K::Variant ? TypeKind::Variant : TypeKind::Tuple;
            for (const RawLabelled& f : raw.fields) {
                t->fields.push_back({f.label, optional_val_type(s, f.type)});
                names.push_back(f.label);
            }
            // Tuple elements are positional, so their labels are not checked; a tuple just has to
            // have at least one element.
            if (raw.kind == K::Tuple) {
                if (raw.fields.empty())
                    fail("tuple without elements");
            } else {
                check_labels(names, raw.kind == K::Record ? "record field" : "variant case");
            }
            if (raw.kind == K::Variant && raw.fields.size() > 0xffffffffull)
                fail("variant with too many cases");
            break;
        case K::List: t->kind = TypeKind::List; t->element = optional_val_type(s, raw.element); break;
        case K::FixedList:
            t->kind = TypeKind::FixedList;
            t->element = optional_val_type(s, raw.element);
            t->length = raw.length;
            if (raw.length == 0)
                fail("fixed-length list of length 0");
            break;
        case K::Flags:
            t->kind = TypeKind::Flags;
            t->labels = raw.labels;
            check_labels(raw.labels, "flag");
            // Exactly 32 names pass; 33 fail.
            if (raw.labels.size() > 32)
                fail("flags with more than 32 names");
            break;
        case K::Enum:
            t->kind = TypeKind::Enum;
            t->labels = raw.labels;
            check_labels(raw.labels, "enum case");
            break;
        case K::Option: t->kind = TypeKind::Option; t->element = optional_val_type(s, raw.element); break;
        case K::Result:
            t->kind = TypeKind::Result;
            t->ok = optional_val_type(s, raw.element);
            t->err = optional_val_type(s, raw.err);
            break;
        case K::Own:
        case K::Borrow:
            t->kind = raw.kind == K::Own ? TypeKind::Own : TypeKind::Borrow;
            t->resource = resource_at(s, raw.resource);
            break;
        case K::Primitive: break;
        }
        // Comes after every child is in place, because the limits below read the type's weight and
        // depth.
        seal(*t);
        if (t->weight > kMaxTypeWeight)
            fail("type too large");
        if (t->depth > kMaxTypeDepth)
            fail("type nests too deeply");
        // A fixed-length list stands for all of its elements, so its length counts too. The
        // product is taken in 64 bits: weight 3 with length 2,000,000,000 gives 6,000,000,000,
        // which 32 bits would wrap to 1,705,032,704.
        if (t->kind == TypeKind::FixedList &&
            static_cast<std::uint64_t>(t->element->weight) * t->length > kMaxTypeWeight)
            fail("type too large");
        return t;
    }

    // A parameter must carry a type, as it is dereferenced here, whereas a missing result becomes
    // null. check_labels() refuses an empty list, so it is skipped for a function without
    // parameters.
    static FuncTypeRef func_type(const Scope& s, const RawFuncType& raw)
    {
        auto f = std::make_shared<FuncType>();
        std::vector<std::string> names;
        for (const RawLabelled& p : raw.params) {
            f->params.push_back({p.label, val_type(s, *p.type)});
            names.push_back(p.label);
        }
        if (!names.empty())
            check_labels(names, "parameter");
        f->result = optional_val_type(s, raw.result);
        return f;
    }

    // Takes the shared pointer, not just a reference, because instance and component types open a
    // child scope that keeps this one as its parent.
    DefinedType def_type(const std::shared_ptr<const Scope>& scope, const RawDefType& raw)
    {
        const Scope& s = *scope;
        // The branch for value types sets no kind, so the default has to be Value, which is the
        // kind val_type() accepts.
        DefinedType out;
        std::visit(Overloaded{
                       [&](const RawDefValType& v) { out.value = def_val_type(s, v); },
                       [&](const RawFuncType& f) {
                           out.kind = DefinedType::Kind::Func;
                           out.func = func_type(s, f);
                       },
                       [&](const RawInstanceType& i) {
                           out.kind = DefinedType::Kind::Instance;
                           // An instance type keeps just the exports of its declarations; a
                           // component type, below, keeps imports and exports.
                           auto shape = declarations(scope, i.decls);
                           auto inst = std::make_shared<InstanceType>();
                           inst->exports = std::move(shape.exports);
                           out.instance = inst;
                       },
                       [&](const RawComponentType& c) {
                           out.kind = DefinedType::Kind::Component;
                           out.component = std::make_shared<const ComponentShape>(declarations(scope, c.decls));
                       },
                       [&](const RawResourceType& r) {
                           out.kind = DefinedType::Kind::Resource;
                           // Each definition makes a new object, and its address is its identity.
                           // Two resource definitions are therefore different types, and so are
                           // those of two instantiations of one component.
                           out.resource = std::make_shared<const ResourceType>();
                           // The runtime is given the address of the same object that
                           // resource_at() later hands to resource_op(), so its record can be
                           // matched to the type. Inside a type's declarations nothing is defined.
                           if (rt_ && runtime_scope_)
                               must(rt_->define_resource(s.rt, out.resource.get(), r.destructor));
                       },
                   },
                   raw.value);
        return out;
    }

    // The items of an instance or component type's declarations, in a scope of their own.
    ComponentShape declarations(const std::shared_ptr<const Scope>& parent, const std::vector<TypeDecl>& decls)
    {
        auto s = std::make_shared<Scope>();
        s->parent = parent;
        ComponentShape shape;
        // Turns off runtime effects for everything these declarations reach. The destructor of
        // Restore puts the old value back even when a Failure passes through. For declarations
        // nested in declarations the saved value is already false, so the inner return does not
        // switch effects on too early.
        const bool outer_runtime = std::exchange(runtime_scope_, false);
        struct Restore {
            bool& flag;
            bool value;
            ~Restore() { flag = value; }
        } restore{runtime_scope_, outer_runtime};
        for (const TypeDecl& d : decls) {
            step();
            switch (d.kind) {
            case TypeDecl::Kind::CoreType: ++s->core[index(CoreSort::Type)]; break;
            case TypeDecl::Kind::Type: s->types.push_back(def_type(s, *d.type)); break;
            case TypeDecl::Kind::Alias: alias(*s, d.alias); break;
            case TypeDecl::Kind::Import:
            case TypeDecl::Kind::Export: {
                Item item = declared_item(*s, d.desc, d.name);
                // Imports and exports take an index as well, so a later declaration can refer to
                // them, such as a function that uses a resource exported just before it. The same
                // item goes into the list, so both share one resource object.
                push(*s, item);
                auto& list = d.kind == TypeDecl::Kind::Import ? shape.imports : shape.exports;
                list.push_back({d.name, std::move(item)});
                break;
            }
            }
        }
        return shape;
    }

    // Returns a reference into s.types; the callers copy the member they need before anything is
    // pushed.
    static const DefinedType& declared_type(const Scope& s, std::uint32_t index, DefinedType::Kind kind,
                                            const std::string& name, const char* what)
    {
        const DefinedType& d = at(s.types, index, "type");
        if (d.kind != kind)
            fail("`" + name + "` is declared with a type that is not a " + what + " type");
        return d;
    }

    // The item that an import or export declaration describes, with a fresh resource
    // for an abstract type.
    static Item declared_item(const Scope& s, const ExternDesc& desc, const std::string& name)
    {
        Item out;
        switch (desc.kind) {
        case ExternDesc::Kind::CoreModule:
            // A module is described by a core type, of which only the count is kept, so the index
            // is bounds-checked and nothing is compared.
            if (desc.index >= s.core[index(CoreSort::Type)])
                fail("core type index out of bounds");
            out.kind = Item::Kind::CoreModule;
            return out;
        case ExternDesc::Kind::Func:
            out.kind = Item::Kind::Func;
            out.func = declared_type(s, desc.index, DefinedType::Kind::Func, name, "function").func;
            return out;
        case ExternDesc::Kind::Type:
            out.kind = Item::Kind::Type;
            // An equality bound copies the named type, and a resource keeps its identity with it.
            // Otherwise the type is abstract and gets a new resource, equal to no other, that
            // carries the declared name for messages.
            if (desc.type_eq) {
                out.type = at(s.types, desc.index, "type");
            } else {
                out.type.kind = DefinedType::Kind::Resource;
                out.type.resource = std::make_shared<const ResourceType>(ResourceType{name});
            }
            return out;
        case ExternDesc::Kind::Instance:
            out.kind = Item::Kind::Instance;
            out.instance = declared_type(s, desc.index, DefinedType::Kind::Instance, name, "instance").instance;
            return out;
        case ExternDesc::Kind::Component:
            out.kind = Item::Kind::Component;
            out.component = declared_type(s, desc.index, DefinedType::Kind::Component, name, "component").component;
            return out;
        case ExternDesc::Kind::Value: break;
        }
        fail("values are not supported");
    }

    // --- imports, exports, canonical functions ----------------------------------------

    Item import(Scope& s, const ImportDef& def, const Bindings* args, const RtBindings* rt_args)
    {
        Item declared = declared_item(s, def.desc, def.name);
        // Without args the import keeps its declared form, as when elaborate() checks a component
        // alone or shape_of() describes one.
        if (args) {
            const auto found = args->find(def.name);
            if (found == args->end())
                fail("missing instantiation argument `" + def.name + "`");
            const Item& given = found->second;
            if (given.kind != declared.kind)
                fail("instantiation argument `" + def.name + "` is a " + std::string(item_kind_text(given.kind)) +
                     ", expected a " + std::string(item_kind_text(declared.kind)));
            // The cost is charged before the comparison, and the weight of the given type is used
            // because that is the side the caller controls.
            if (given.kind == Item::Kind::Func)
                step(func_weight(*given.func));
            if (given.kind == Item::Kind::Func && !same_func_type(*given.func, *declared.func))
                fail("instantiation argument `" + def.name + "` has type " + func_type_text(*given.func) +
                     ", expected " + func_type_text(*declared.func));
            if (given.kind == Item::Kind::Type && !def.desc.type_eq && given.type.kind != DefinedType::Kind::Resource)
                fail("instantiation argument `" + def.name + "` is not a resource type");
            if (given.kind == Item::Kind::Instance)
                check_instance_argument(def.name, *declared.instance, *given.instance);
            // From here on the body sees the item actually given. If a type import is given
            // resource R, R enters s.types, and a later function import declared over that type
            // resolves to R too; its comparison with the given function then needs no mapping.
            declared = given;
        }
        push(s, declared);
        if (rt_) {
            // The default iterator is a placeholder for a null rt_args; the test below looks at
            // rt_args first, so the placeholder is never compared.
            const auto found = rt_args ? rt_args->find(def.name) : RtBindings::const_iterator{};
            if (!rt_args || found == rt_args->end())
                fail("missing instantiation argument `" + def.name + "`");
            push_rt(s, found->second);
        }
        return declared;
    }

    // An instance given for an import must have every export the import declares,
    // of the same kind, and each function of the type the import declares: a host
    // function whose core signature happens to fit (an enum where the component
    // expects a u32) would otherwise read the component's values as something else.
    // The import's abstract resources stand for the given instance's.
    void check_instance_argument(const std::string& name, const InstanceType& declared, const InstanceType& given)
    {
        // find() is called for each declared export, so both list lengths are charged up front.
        step(declared.exports.size() + given.exports.size());
        ResourceMapping resources;
        // A separate first pass, so that all resource pairs are known before any function is
        // compared. A function listed ahead of the resource it uses is then still matched through
        // the mapping.
        for (const NamedItem& e : declared.exports) {
            const Item* found = given.find(e.name);
            if (!found)
                fail("instance `" + name + "` has no export named `" + e.name + "`");
            if (found->kind != e.item.kind)
                fail("export `" + e.name + "` of instance `" + name + "` is a " +
                     std::string(item_kind_text(found->kind)) + ", expected a " +
                     std::string(item_kind_text(e.item.kind)));
            if (e.item.kind == Item::Kind::Type && e.item.type.resource && found->type.resource)
                resources.emplace(e.item.type.resource.get(), found->type.resource.get());
        }
        for (const NamedItem& e : declared.exports) {
            if (e.item.kind != Item::Kind::Func)
                continue;
            // The first pass has shown that this export exists and is a function, so the result of
            // find() can be dereferenced.
            const Item& found = *given.find(e.name);
            step(func_weight(*e.item.func));
            if (!same_func_type(*e.item.func, *found.func, resources))
                fail("export `" + e.name + "` of instance `" + name + "` has type " + func_type_text(*found.func) +
                     ", expected " + func_type_text(*e.item.func));
        }
    }

    // An export also defines an item: it is appended to its index space under a new index. With 3
    // functions defined, exporting function 0 makes index 3 name the same function.
    Item export_item(Scope& s, const ExportDef& def, RtInstance* rt_exports)
    {
        Item item = item_at(s, def.item);
        if (rt_) {
            // Taken by value before push_rt() extends the runtime space, then moved into the
            // instance's exports.
            RtItem rt_item = rt_item_at(s, def.item);
            push_rt(s, rt_item);
            if (rt_exports)
                rt_exports->exports.emplace_back(def.name, std::move(rt_item));
        }
        if (def.ascribed) {
            Item ascribed = declared_item(s, *def.ascribed, def.name);
            if (ascribed.kind != item.kind)
                fail("export `" + def.name + "` is a " + std::string(item_kind_text(item.kind)) +
                     " but is declared as a " + std::string(item_kind_text(ascribed.kind)));
            if (item.kind == Item::Kind::Func)
                step(func_weight(*item.func));
            if (item.kind == Item::Kind::Func && !same_func_type(*item.func, *ascribed.func))
                fail("export `" + def.name + "` has type " + func_type_text(*item.func) + ", declared as " +
                     func_type_text(*ascribed.func));
            // A function or an equality-bound type takes on the type it is declared with, which is
            // what importers will see. An abstract ascription keeps the actual type, so the
            // resource stays the one that was defined here; the other kinds keep their actual item
            // too.
            if (item.kind == Item::Kind::Func || (item.kind == Item::Kind::Type && def.ascribed->type_eq))
                item = ascribed;
        }
        push(s, item);
        return item;
    }

    // Lifting turns a core function into a component function; lowering and the resource
    // operations produce core functions. The options are checked first, against the core items
    // defined so far, so a canonical function cannot name itself as its realloc or post-return.
    void canon(Scope& s, const CanonDef& c)
    {
        if (c.options.memory)
            check_core(s, CoreSort::Memory, *c.options.memory);
        if (c.options.realloc)
            check_core(s, CoreSort::Func, *c.options.realloc);
        if (c.options.post_return)
            check_core(s, CoreSort::Func, *c.options.post_return);
        switch (c.kind) {
        case CanonDef::Kind::Lift: {
            check_core(s, CoreSort::Func, c.func);
            const DefinedType& d = at(s.types, c.type, "type");
            if (d.kind != DefinedType::Kind::Func)
                fail("canonical lift with a type that is not a function type");
            check_options(*d.func, c.options, true);
            s.funcs.push_back(d.func);
            // Appended right after the type, so the function has the same index in both spaces.
            if (rt_)
                s.rt.funcs.push_back(must(rt_->lift(s.rt, c, d.func)));
            return;
        }
        case CanonDef::Kind::Lower:
            // Lowering reads from the component function space, unlike lifting, whose function
            // index is a core one.
            check_options(*at(s.funcs, c.func, "function"), c.options, false);
            if (rt_)
                s.rt.core[index(CoreSort::Func)].push_back(must(rt_->lower(s.rt, c)));
            break;
        case CanonDef::Kind::ResourceNew:
        case CanonDef::Kind::ResourceDrop:
        case CanonDef::Kind::ResourceRep: {
            auto resource = resource_at(s, c.type);
            if (rt_)
                s.rt.core[index(CoreSort::Func)].push_back(must(rt_->resource_op(c.kind, std::move(resource))));
            break;
        }
        }
        // Reached by lowering and the resource operations; lifting has returned already, since it
        // adds no core function.
        ++s.core[index(CoreSort::Func)];
    }

    // The options a function's values need: memory for anything passed through it,
    // realloc for whatever the side that owns the memory receives.
    void check_options(const FuncType& type, const CanonOptions& options, bool lift)
    {
        // Charged before the types are flattened and walked, so the work is paid for first.
        step(func_weight(type));
        bool params_indirect = flatten_params(type).size() > kMaxFlatParams;
        // Parameters that do not fit the flat limit are passed through memory, which the receiving
        // side has to allocate just as it does for strings and lists. Lifting a function that
        // takes a string needs memory and realloc; lifting one that only returns a string needs
        // memory alone, while lowering that one needs both.
        bool params_point = params_indirect;
        for (const Field& p : type.params)
            params_point = params_point || has_pointers(*p.type);
        const bool result_indirect = flatten_result(type).size() > kMaxFlatResults;
        const bool result_points = type.result && has_pointers(*type.result);
        if ((params_point || result_indirect || result_points) && !options.memory)
            fail("canonical option `memory` is required");
        // A lifted function receives its parameters; a lowered one its result.
        if ((lift ? params_point : result_points) && !options.realloc)
            fail("canonical option `realloc` is required");
        if (!lift && options.post_return)
            fail("canonical option `post-return` is only allowed on lifted functions");
    }

    // The price of comparing or walking a function type: the weights of its result and parameters
    // added up. A function with neither costs nothing.
    static std::size_t func_weight(const FuncType& type)
    {
        std::size_t total = type.result ? type.result->weight : 0;
        for (const Field& p : type.params)
            total += p.type->weight;
        return total;
    }

    // Looks for a string or list at any depth. Types may be missing, as for a variant case without
    // a payload, so each is tested before descending. In a record of a u32 and an option of
    // string, the first field yields false and the second reaches the string through `element`.
    // The recursion is bounded by the depth limit set in def_val_type().
    static bool has_pointers(const ValType& type)
    {
        if (type.kind == TypeKind::String || type.kind == TypeKind::List)
            return true;
        for (const Field& f : type.fields) {
            if (f.type && has_pointers(*f.type))
                return true;
        }
        for (const ValTypeRef* child : {&type.element, &type.ok, &type.err}) {
            if (*child && has_pointers(**child))
                return true;
        }
        return false;
    }

    // The index and signature limits are checked in either mode. With a runtime the call is made
    // right here, in definition order, so it sees what earlier definitions created and runs before
    // later ones.
    void start(const Scope& s, const StartDef& def)
    {
        (void)at(s.funcs, def.func, "function");
        if (!def.args.empty() || def.results != 0)
            fail("start functions with values are not supported");
        if (rt_)
            (void)must(rt_->call(*at(s.rt.funcs, def.func, "function"), {}));
    }

    // Never reset, so nested instantiations draw on the same budget as the component that contains
    // them.
    std::size_t steps_ = 0;
    unsigned depth_ = 0;
    // Not owned. Null means check only, and shape_of() clears it for the length of a nested run.
    Runtime* rt_ = nullptr;
    // False inside the declarations of an instance or component type, which
    // describe items and make none.
    bool runtime_scope_ = true;
};

}  // namespace

// Checks a component on its own, with no enclosing scope and with its imports left abstract. Only
// Failure is caught; other exceptions, such as std::bad_alloc, pass through.
tl::expected<ComponentShape, TypeCheckError> elaborate(const Component& component)
{
    try {
        Elaborator e;
        return e.run(component, nullptr, nullptr);
    } catch (const Failure& f) {
        return tl::unexpected(TypeCheckError{f.text});
    }
}

// Checks and instantiates in one walk, so `args` and `rt_args` must both name every import. On an
// error, start functions already called are not undone, and `exports` may hold the items exported
// before the failure; use it only when a shape is returned.
tl::expected<ComponentShape, TypeCheckError> elaborate_running(const Component& component, const Bindings& args,
                                                               Runtime& runtime, const RtBindings& rt_args,
                                                               RtInstance& exports)
{
    try {
        Elaborator e(&runtime);
        return e.run(component, nullptr, &args, &rt_args, &exports);
    } catch (const Failure& f) {
        return tl::unexpected(TypeCheckError{f.text});
    }
}

}  // namespace larkspin::wasm::component
