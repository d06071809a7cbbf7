/*
 * Builds composite value types on the heap: each private helper fills in one shape (element,
 * fields, labels or resource), and the public builders pick the kind and hand over their arguments
 * by move. Composite nodes pass through one sealing step before they are returned, so their depth
 * and weight are already computed when a caller nests them in a larger type.
 */
#include "core/wasm/component/type_builders.hpp"

namespace larkspin::wasm::component::types {
namespace {

// Must run after the node's contents are set: seal reads the stored depth and weight of the direct
// children and does not descend further, so children have to be finished before their parent.
ValTypeRef finish(std::shared_ptr<ValType> t)
{
    seal(*t);
    return t;
}

ValTypeRef with_element(TypeKind kind, ValTypeRef element)
{
    auto t = std::make_shared<ValType>();
    t->kind = kind;
    t->element = std::move(element);
    return finish(t);
}

ValTypeRef with_fields(TypeKind kind, std::vector<Field> fields)
{
    auto t = std::make_shared<ValType>();
    t->kind = kind;
    t->fields = std::move(fields);
    return finish(t);
}

ValTypeRef with_labels(TypeKind kind, std::vector<std::string> labels)
{
    auto t = std::make_shared<ValType>();
    t->kind = kind;
    t->labels = std::move(labels);
    return finish(t);
}

// Keeps the caller's ResourceType object itself, since type comparison goes by its address and not
// by its name.
ValTypeRef handle(TypeKind kind, std::shared_ptr<const ResourceType> resource)
{
    auto t = std::make_shared<ValType>();
    t->kind = kind;
    t->resource = std::move(resource);
    return finish(t);
}

}  // namespace

ValTypeRef list(ValTypeRef element) { return with_element(TypeKind::List, std::move(element)); }
ValTypeRef option(ValTypeRef element) { return with_element(TypeKind::Option, std::move(element)); }

ValTypeRef result(ValTypeRef ok, ValTypeRef err)
{
    auto t = std::make_shared<ValType>();
    t->kind = TypeKind::Result;
    t->ok = std::move(ok);
    t->err = std::move(err);
    return finish(t);
}

ValTypeRef tuple(std::vector<ValTypeRef> elements)
{
    // Elements become fields with empty names, so comparing two tuples by field name and type
    // comes down to position and type.
    std::vector<Field> fields;
    for (auto& e : elements)
        fields.push_back({std::string(), std::move(e)});
    return with_fields(TypeKind::Tuple, std::move(fields));
}

ValTypeRef record(std::vector<Field> fields) { return with_fields(TypeKind::Record, std::move(fields)); }
ValTypeRef variant(std::vector<Field> cases) { return with_fields(TypeKind::Variant, std::move(cases)); }
ValTypeRef enumeration(std::vector<std::string> cases) { return with_labels(TypeKind::Enum, std::move(cases)); }
ValTypeRef flags(std::vector<std::string> names) { return with_labels(TypeKind::Flags, std::move(names)); }
ValTypeRef own(std::shared_ptr<const ResourceType> resource) { return handle(TypeKind::Own, std::move(resource)); }
ValTypeRef borrow(std::shared_ptr<const ResourceType> resource) { return handle(TypeKind::Borrow, std::move(resource)); }

FuncType func(std::vector<Field> params, ValTypeRef result) { return FuncType{std::move(params), std::move(result)}; }

}  // namespace larkspin::wasm::component::types
