#pragma once
// The resolved types of component-level values and functions: trees of shared nodes
// in which every type index has been replaced by what it names, so two types compare
// structurally (record field names and order, case names and order, u32 vs u64) and a
// resource compares by identity. Built by the elaborator, read by the world checks and
// the canonical ABI. Immutable once built; safe to share between threads.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace larkspin::wasm::component {

enum class TypeKind : std::uint8_t {
    Bool, S8, U8, S16, U16, S32, U32, S64, U64, F32, F64, Char, String, ErrorContext,
    Record, Variant, List, FixedList, Tuple, Flags, Enum, Option, Result, Own, Borrow,
};

// A resource type. Its identity is its address: two imports of the same abstract
// resource share one node, two distinct definitions never do.
struct ResourceType {
    std::string name;  // for messages only; empty when the component gives none
};

struct ValType;
using ValTypeRef = std::shared_ptr<const ValType>;

// A record field, a variant case (type null when the case has no payload) or a tuple
// element (name empty).
struct Field {
    std::string name;
    ValTypeRef type;
};

struct ValType {
    TypeKind kind = TypeKind::Bool;
    std::vector<Field> fields;         // Record, Variant, Tuple
    std::vector<std::string> labels;   // Flags, Enum
    ValTypeRef element;                // List, FixedList, Option
    ValTypeRef ok;                     // Result; null when absent
    ValTypeRef err;                    // Result; null when absent
    std::uint32_t length = 0;          // FixedList
    std::shared_ptr<const ResourceType> resource;  // Own, Borrow
    // Nodes of the tree with shared nodes counted each time they occur, saturating;
    // bounds the work of comparing, printing and flattening a type.
    std::size_t weight = 1;
    // Levels of nesting, 1 for a leaf; bounds the recursion of every walk.
    std::uint32_t depth = 1;
};

struct FuncType {
    std::vector<Field> params;
    ValTypeRef result;  // null: no result
};
using FuncTypeRef = std::shared_ptr<const FuncType>;

// Types heavier than this are refused when they are built, so a small file cannot
// describe a type whose every use costs exponential time.
inline constexpr std::size_t kMaxTypeWeight = 100'000;

// How deep a type may nest.
inline constexpr std::uint32_t kMaxTypeDepth = 100;

// A primitive type node (kind Bool to ErrorContext); shared, never null.
ValTypeRef primitive(TypeKind kind);

// Sets the weight (saturating at kMaxTypeWeight + 1) and the depth of a node from its
// children; every built node passes through here.
void seal(ValType& type) noexcept;

// Structural equality as the component model checks it: field, case and flag names
// and their order count; resources compare by identity.
bool same_type(const ValType& a, const ValType& b) noexcept;
bool same_type(const ValTypeRef& a, const ValTypeRef& b) noexcept;
// Parameter and result types in order (parameter names do not count).
bool same_func_type(const FuncType& a, const FuncType& b) noexcept;

// The resources of one side of a comparison and those they stand for on the other:
// the abstract resources an imported instance type declares are, once an instance
// is given for it, the given instance's own.
using ResourceMapping = std::map<const ResourceType*, const ResourceType*>;
// The same comparison, with `a`'s resources read through `a_to_b` where it names them.
bool same_func_type(const FuncType& a, const FuncType& b, const ResourceMapping& a_to_b) noexcept;

// The type in WIT notation ("record { id: string, duration-ms: u32 }",
// "result<list<string>, string>"), for messages.
std::string type_text(const ValType& type);
std::string func_type_text(const FuncType& type);

}  // namespace larkspin::wasm::component
