/*
 * Computes the size measures of value types, compares types by structure and renders them as text.
 * Primitive types are nodes built once and shared, while composite ones get their depth and weight
 * from seal, which relies on children sealed earlier. Comparison and rendering both walk the type
 * tree recursively, and the public functions are thin entries to those walks. Comparison can also
 * take a mapping that says which resource on the left stands for which on the right.
 */
#include "core/wasm/component/value_type.hpp"

#include <array>

namespace larkspin::wasm::component {
namespace {

// Indexed by the numeric value of TypeKind, so the order here must match the enum from Bool to
// ErrorContext. The array's length also sets how many nodes primitive() builds.
constexpr std::array kPrimitiveNames = {"bool", "s8",  "u8",  "s16", "u16",  "s32",    "u32",
                                        "s64",  "u64", "f32", "f64", "char", "string", "error-context"};

bool is_primitive(TypeKind kind) noexcept { return kind <= TypeKind::ErrorContext; }

// Saturating sum: anything above the limit becomes kMaxTypeWeight + 1, a marker for "too heavy"
// that stays put however many children follow. A null child, such as a missing payload, adds
// nothing.
std::size_t add_weight(std::size_t total, const ValTypeRef& child) noexcept
{
    if (!child)
        return total;
    total += child->weight;
    return total > kMaxTypeWeight ? kMaxTypeWeight + 1 : total;
}

void append_type(std::string& out, const ValType& type);

// Writes "_" for an absent side, so a result without payloads reads "result<_, _>".
void append_optional(std::string& out, const ValTypeRef& type)
{
    if (type)
        append_type(out, *type);
    else
        out += "_";
}

// Appends to one shared string through the whole recursion. Record and tuple fields and list and
// option elements are dereferenced without a check, so they must have a type; only variant
// payloads and the two sides of a result may be null.
void append_type(std::string& out, const ValType& type)
{
    if (is_primitive(type.kind)) {
        out += kPrimitiveNames[static_cast<std::size_t>(type.kind)];
        return;
    }
    switch (type.kind) {
    case TypeKind::Record:
    case TypeKind::Variant: {
        out += type.kind == TypeKind::Record ? "record { " : "variant { ";
        for (std::size_t i = 0; i < type.fields.size(); ++i) {
            if (i)
                out += ", ";
            out += type.fields[i].name;
            if (type.kind == TypeKind::Record) {
                out += ": ";
                append_type(out, *type.fields[i].type);
            } else if (type.fields[i].type) {
                // A case without a payload prints its bare name, as in "variant { none, some(u8)
                // }".
                out += "(";
                append_type(out, *type.fields[i].type);
                out += ")";
            }
        }
        out += " }";
        return;
    }
    case TypeKind::Tuple:
        out += "tuple<";
        for (std::size_t i = 0; i < type.fields.size(); ++i) {
            if (i)
                out += ", ";
            append_type(out, *type.fields[i].type);
        }
        out += ">";
        return;
    case TypeKind::Flags:
    case TypeKind::Enum:
        out += type.kind == TypeKind::Flags ? "flags { " : "enum { ";
        for (std::size_t i = 0; i < type.labels.size(); ++i) {
            if (i)
                out += ", ";
            out += type.labels[i];
        }
        out += " }";
        return;
    case TypeKind::List:
    case TypeKind::Option:
        out += type.kind == TypeKind::List ? "list<" : "option<";
        append_type(out, *type.element);
        out += ">";
        return;
    case TypeKind::FixedList:
        out += "list<";
        append_type(out, *type.element);
        out += ", " + std::to_string(type.length) + ">";
        return;
    case TypeKind::Result:
        out += "result<";
        append_optional(out, type.ok);
        out += ", ";
        append_optional(out, type.err);
        out += ">";
        return;
    case TypeKind::Own:
    case TypeKind::Borrow:
        out += type.kind == TypeKind::Own ? "own<" : "borrow<";
        // A handle whose resource is null or unnamed prints as "own<resource>" or
        // "borrow<resource>".
        out += type.resource && !type.resource->name.empty() ? type.resource->name : "resource";
        out += ">";
        return;
    default:
        return;
    }
}

}  // namespace

ValTypeRef primitive(TypeKind kind)
{
    // Built on the first call and kept for the program's life. Every request for a kind returns
    // the same node, which lets comparison stop at pointer equality.
    static const auto nodes = [] {
        std::array<ValTypeRef, kPrimitiveNames.size()> all;
        for (std::size_t i = 0; i < all.size(); ++i) {
            auto node = std::make_shared<ValType>();
            node->kind = static_cast<TypeKind>(i);
            all[i] = node;
        }
        return all;
    }();
    const auto index = static_cast<std::size_t>(kind);
    // A kind beyond the primitives falls back to the bool node, so the result is never null.
    return index < nodes.size() ? nodes[index] : nodes[0];
}

// Depth is one more than the deepest direct child: a list whose element has depth 3 gets 4. Weight
// is 1 for the node plus its children's weights and its label count: fields weighing 2 and 3 give
// 6, and an enum of three labels gives 4.
void seal(ValType& type) noexcept
{
    std::uint32_t depth = 0;
    for (const Field& field : type.fields)
        depth = field.type && field.type->depth > depth ? field.type->depth : depth;
    for (const ValTypeRef* child : {&type.element, &type.ok, &type.err})
        depth = *child && (*child)->depth > depth ? (*child)->depth : depth;
    type.depth = depth + 1;
    std::size_t total = 1;
    for (const Field& field : type.fields)
        total = add_weight(total, field.type);
    total = add_weight(total, type.element);
    total = add_weight(total, type.ok);
    total = add_weight(total, type.err);
    total += type.labels.size();
    // Replaces the sum above, because the element counts once per repetition: weight 3 and length
    // 4 give 1 + 12 = 13. The product is taken in 64 bits and checked before it is narrowed to
    // size_t.
    if (type.kind == TypeKind::FixedList && type.element) {
        const std::uint64_t repeated = static_cast<std::uint64_t>(type.element->weight) * type.length;
        total = repeated > kMaxTypeWeight ? kMaxTypeWeight + 1 : 1 + static_cast<std::size_t>(repeated);
    }
    // Labels were added without the cap, so the total is limited once more here.
    type.weight = total > kMaxTypeWeight ? kMaxTypeWeight + 1 : total;
}

namespace {

bool same_mapped(const ValType& a, const ValType& b, const ResourceMapping* a_to_b) noexcept;

bool same_mapped(const ValTypeRef& a, const ValTypeRef& b, const ResourceMapping* a_to_b) noexcept
{
    // Also makes two absent types equal; one absent side fails at the next check.
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    return same_mapped(*a, *b, a_to_b);
}

// The mapping runs from a's resources to b's: with R1 mapped to R2, own<R1> on the left matches
// own<R2> on the right. A resource without an entry must be the very same object on both sides.
bool same_resource(const ResourceType* a, const ResourceType* b, const ResourceMapping* a_to_b) noexcept
{
    if (a_to_b) {
        if (const auto found = a_to_b->find(a); found != a_to_b->end())
            return found->second == b;
    }
    return a == b;
}

bool same_mapped(const ValType& a, const ValType& b, const ResourceMapping* a_to_b) noexcept
{
    if (&a == &b)
        return true;
    // The equal field counts checked here are what make indexing b.fields in the loop below valid.
    // Labels are compared in order, so the same flags listed differently make another type.
    if (a.kind != b.kind || a.fields.size() != b.fields.size() || a.labels != b.labels || a.length != b.length)
        return false;
    if (a.kind == TypeKind::Own || a.kind == TypeKind::Borrow)
        return same_resource(a.resource.get(), b.resource.get(), a_to_b);
    for (std::size_t i = 0; i < a.fields.size(); ++i) {
        if (a.fields[i].name != b.fields[i].name || !same_mapped(a.fields[i].type, b.fields[i].type, a_to_b))
            return false;
    }
    return same_mapped(a.element, b.element, a_to_b) && same_mapped(a.ok, b.ok, a_to_b) &&
           same_mapped(a.err, b.err, a_to_b);
}

// Parameters are matched by position and type alone; their names play no part.
bool same_func_mapped(const FuncType& a, const FuncType& b, const ResourceMapping* a_to_b) noexcept
{
    if (a.params.size() != b.params.size() || !same_mapped(a.result, b.result, a_to_b))
        return false;
    for (std::size_t i = 0; i < a.params.size(); ++i) {
        if (!same_mapped(a.params[i].type, b.params[i].type, a_to_b))
            return false;
    }
    return true;
}

}  // namespace

bool same_type(const ValTypeRef& a, const ValTypeRef& b) noexcept { return same_mapped(a, b, nullptr); }

bool same_type(const ValType& a, const ValType& b) noexcept { return same_mapped(a, b, nullptr); }

bool same_func_type(const FuncType& a, const FuncType& b) noexcept { return same_func_mapped(a, b, nullptr); }

bool same_func_type(const FuncType& a, const FuncType& b, const ResourceMapping& a_to_b) noexcept
{
    return same_func_mapped(a, b, &a_to_b);
}

std::string type_text(const ValType& type)
{
    std::string out;
    append_type(out, type);
    return out;
}

// Gives text such as "func(a: u32, b: string) -> bool"; without a result the arrow is left out.
// Each parameter must have a type.
std::string func_type_text(const FuncType& type)
{
    std::string out = "func(";
    for (std::size_t i = 0; i < type.params.size(); ++i) {
        if (i)
            out += ", ";
        out += type.params[i].name + ": ";
        append_type(out, *type.params[i].type);
    }
    out += ")";
    if (type.result) {
        out += " -> ";
        append_type(out, *type.result);
    }
    return out;
}

}  // namespace larkspin::wasm::component
